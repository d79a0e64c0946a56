#pragma once
// Decides once a second whether the user is in an online call, and tells the application state
// through three callbacks: a call is warming (a call application records from the microphone and
// the detector waits for the user to join), a call started, a call ended. Confined to the main
// thread; the clock and every outside service are given to it, so the state machine runs
// unchanged in tests.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/detection/CallTables.h"
#include "app/core/detection/DetectedCall.h"
#include "app/core/detection/JoinChecker.h"
#include "app/core/detection/TabCheck.h"
#include "app/core/detection/TabReader.h"
#include "app/core/foundation/Date.h"
#include "platform/audio/SoundServer.h"
#include "platform/concurrency/MainRunLoop.h"

namespace ostrel {

class MeetingDetector {
public:
    struct Services {
        platform::audio::SoundServer& sound;
        TabReader& tabs;
        JoinChecker& joinChecker;
        std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
        int ownProcessId = 0;  // 0: this process
    };

    enum class State { idle, candidate, waitingToJoin, inCall };

    static constexpr double startAfterUncertain = 3.0;
    static constexpr double joinFallback = 20.0;
    static constexpr double endAfter = 5.0;

    explicit MeetingDetector(Services services);
    ~MeetingDetector();
    MeetingDetector(const MeetingDetector&) = delete;
    MeetingDetector& operator=(const MeetingDetector&) = delete;

    std::function<void(const DetectedCall&)> onCallWarming;
    std::function<void(const DetectedCall&)> onCallStarted;
    std::function<void(std::optional<Date>)> onCallEnded;

    // Ticks once a second on `loop` from now on; a second start replaces the first timer.
    void start(platform::MainRunLoop& loop = platform::MainRunLoop::main());
    void tick();

    // Published: the call in progress, and the browser whose tabs the user refused to show.
    const std::optional<DetectedCall>& activeCall() const noexcept { return activeCall_; }
    const std::optional<std::string>& blockedBrowser() const noexcept { return blockedBrowser_; }
    // Called after each publication of either property (also when the value stays the same).
    void observe(std::function<void()> didPublish);
    State state() const noexcept;

    // The identities of the other processes that record from a microphone now, in the sound
    // server's order, duplicates kept; empty when the server cannot be read.
    std::vector<std::string> microphoneUsers();
    std::optional<DetectedCall> findCandidate();
    TabCheck readTabs(const BrowserRow& row);

private:
    std::optional<DetectedCall> findCandidate(const std::vector<std::string>& users);
    void candidatePhase(Date now);
    void callPhase(Date now);
    void startCall(DetectedCall call, bool joinConfirmed, std::string_view reason, Date now);
    void endCall(std::optional<Date> at);
    void launchCheck(const std::string& bundleID, bool waiting);
    void publishActiveCall(std::optional<DetectedCall> call);
    void publishBlockedBrowser(std::optional<std::string> name);
    void scheduleTick(platform::MainRunLoop& loop, std::uint64_t timer);

    Services services_;
    std::optional<DetectedCall> activeCall_;
    std::optional<std::string> blockedBrowser_;
    std::vector<std::string> lastBundles_;
    std::optional<DetectedCall> candidate_;
    std::optional<Date> candidateSince_;
    bool warmed_ = false;
    bool joinSeen_ = false;
    std::optional<Date> lastInCall_;
    bool leftSeen_ = false;
    bool checking_ = false;
    std::optional<Date> lastSeen_;
    // Bumped whenever the candidate or the call changes, so that a join check's late result
    // only touches the candidate or call it was started for.
    std::uint64_t subject_ = 0;
    std::uint64_t timer_ = 0;
    std::vector<std::function<void()>> observers_;
    std::shared_ptr<MeetingDetector*> self_;
};

}  // namespace ostrel
