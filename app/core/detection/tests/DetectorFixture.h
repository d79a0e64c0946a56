#pragma once
// The detector with in-memory services: a sound server whose recording streams the test sets,
// browser tabs the test sets per browser, a join checker whose checks the test finishes, and a
// clock the test moves.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "app/core/detection/MeetingDetector.h"
#include "platform/log/Log.h"

namespace ostrel::testing {

class FakeJoinChecker : public JoinChecker {
public:
    bool trusted = true;
    std::string seen = "12 items, pages: none";
    std::vector<std::pair<std::string, std::function<void(JoinCheckResult)>>> running;

    bool isTrusted() override { return trusted; }
    void launch(std::string bundleID, std::function<void(JoinCheckResult)> done) override {
        running.emplace_back(std::move(bundleID), std::move(done));
    }
    std::string lastSeenText() override { return seen; }

    // Hands the oldest running check its result, as the main thread would.
    void finish(JoinCheckResult result) {
        ASSERT_FALSE(running.empty()) << "no join check is running";
        auto done = std::move(running.front().second);
        running.erase(running.begin());
        done(result);
    }
};

class DetectorTest : public ::testing::Test {
protected:
    DetectorTest() {
        detector_.onCallWarming = [this](const DetectedCall& c) { warmed.push_back(c); };
        detector_.onCallStarted = [this](const DetectedCall& c) { started.push_back(c); };
        detector_.onCallEnded = [this](std::optional<Date> at) { ended.push_back(at); };
    }

    static platform::audio::RecordingStream stream(std::string identity, int pid = 4000) {
        platform::audio::RecordingStream s;
        s.processId = pid;
        s.processBinary = identity;
        s.applicationIdentity = std::move(identity);
        return s;
    }
    void recordingStreams(std::vector<platform::audio::RecordingStream> streams) { sound.setStreams(std::move(streams)); }
    void recording(const std::vector<std::string>& identities) {
        std::vector<platform::audio::RecordingStream> streams;
        for (const auto& id : identities) streams.push_back(stream(id));
        sound.setStreams(streams);
    }
    void tabsOf(std::string_view bundleID, SessionTabs tabs) {
        std::lock_guard guard(tabsMutex_);
        tabs_[std::string(bundleID)] = std::move(tabs);
    }
    static SessionTabs openTabs(std::vector<BrowserTab> tabs) { return {std::move(tabs), std::nullopt}; }
    static SessionTabs unreadableTabs(std::string why) { return {{}, std::move(why)}; }

    Date at(double seconds) const {
        return t0 + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    }
    // One tick at `seconds` after t0; returns the detector's log lines of that tick.
    std::vector<std::string> tickAt(double seconds) {
        now_ = at(seconds);
        log_.sink().clear();
        detector_.tick();
        return takeLog();
    }
    void now(double seconds) { now_ = at(seconds); }
    // The detector's log lines since the last look.
    std::vector<std::string> takeLog() {
        std::vector<std::string> lines;
        for (const auto& e : log_.entries()) {
            EXPECT_EQ(e.category, "detector");
            EXPECT_EQ(e.subsystem, "com.trelisk.Ostrel");
            EXPECT_EQ(e.type, platform::log::Type::defaultType);
            lines.push_back(e.message);
        }
        log_.sink().clear();
        return lines;
    }

    using State = MeetingDetector::State;
    using Lines = std::vector<std::string>;

    const Date t0 = Date(std::chrono::seconds(1741082400));
    platform::audio::InMemorySoundServer sound;
    FakeJoinChecker joins;
    std::vector<DetectedCall> warmed;
    std::vector<DetectedCall> started;
    std::vector<std::optional<Date>> ended;

private:
    platform::log::ScopedCapture log_;
    Date now_ = t0;
    std::mutex tabsMutex_;
    std::map<std::string, SessionTabs> tabs_;
    TabReader reader_{[this](const BrowserRow& row) {
                          std::lock_guard guard(tabsMutex_);
                          auto it = tabs_.find(std::string(row.bundleID));
                          return it == tabs_.end() ? unreadableTabs("no session files") : it->second;
                      },
                      {std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)}};

protected:
    MeetingDetector detector_{{sound, reader_, joins, [this] { return now_; }, 99}};
};

}  // namespace ostrel::testing
