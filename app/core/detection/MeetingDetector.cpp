#include "app/core/detection/MeetingDetector.h"

#include <unistd.h>

#include <algorithm>

#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger log("detector");
    return log;
}

double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    return text;
}

}  // namespace

MeetingDetector::MeetingDetector(Services services)
    : services_(std::move(services)), self_(std::make_shared<MeetingDetector*>(this)) {
    if (services_.ownProcessId == 0) services_.ownProcessId = static_cast<int>(::getpid());
}

MeetingDetector::~MeetingDetector() = default;

void MeetingDetector::observe(std::function<void()> didPublish) { observers_.push_back(std::move(didPublish)); }

MeetingDetector::State MeetingDetector::state() const noexcept {
    if (activeCall_) return State::inCall;
    if (!candidate_) return State::idle;
    return warmed_ ? State::waitingToJoin : State::candidate;
}

void MeetingDetector::start(platform::MainRunLoop& loop) {
    logger().notice("Call detection started");
    scheduleTick(loop, ++timer_);
}

void MeetingDetector::scheduleTick(platform::MainRunLoop& loop, std::uint64_t timer) {
    std::weak_ptr<MeetingDetector*> weak = self_;
    loop.postAfter(std::chrono::seconds(1), [weak, &loop, timer] {
        auto self = weak.lock();
        if (!self || (*self)->timer_ != timer) return;
        (*self)->scheduleTick(loop, timer);
        (*self)->tick();
    });
}

void MeetingDetector::tick() {
    Date now = services_.now();
    if (!activeCall_) {
        candidatePhase(now);
    } else {
        callPhase(now);
    }
}

void MeetingDetector::candidatePhase(Date now) {
    auto c = findCandidate();
    if (!c) {
        if (warmed_) {
            logger().notice("Left before joining");
            if (onCallEnded) onCallEnded(std::nullopt);
        }
        if (candidate_) ++subject_;
        candidate_.reset();
        candidateSince_.reset();
        warmed_ = false;
        joinSeen_ = false;
        return;
    }
    if (!candidate_ || candidate_->platform != c->platform) {
        candidate_ = c;
        candidateSince_ = now;
        warmed_ = false;
        joinSeen_ = false;
        ++subject_;
    }
    if (!candidateSince_) return;
    double elapsed = secondsBetween(*candidateSince_, now);
    if (c->platform == Platform::other && elapsed < startAfterUncertain) return;
    if (!warmed_) {
        warmed_ = true;
        logger().notice("Waiting to join: " + std::string(c->platform.rawValue()) + " in " + c->appBundleID);
        if (onCallWarming) onCallWarming(*c);
    }
    if (!services_.joinChecker.isTrusted()) {
        startCall(*c, false, "no Accessibility, recording at once", now);
        return;
    }
    if (!checking_ && !joinSeen_) launchCheck(c->appBundleID, true);
    if (joinSeen_) {
        startCall(*c, true, "joined", now);
        return;
    }
    auto s = static_cast<long>(elapsed);
    if (s > 0 && s % 10 == 0)
        logger().notice("Still waiting to join after " + std::to_string(s) +
                        "s; join check saw: " + services_.joinChecker.lastSeenText());
    if (elapsed < joinFallback) return;
    startCall(*c, false, "no leave button seen, recording anyway", now);
}

void MeetingDetector::startCall(DetectedCall call, bool joinConfirmed, std::string_view reason, Date now) {
    call.joinConfirmed = joinConfirmed;
    lastSeen_ = now;
    lastInCall_ = joinConfirmed ? std::optional<Date>(now) : std::nullopt;
    leftSeen_ = false;
    warmed_ = false;
    candidate_.reset();
    ++subject_;
    logger().notice("Call started: " + std::string(call.platform.rawValue()) + " in " + call.appBundleID + ": " +
                    std::string(reason));
    joinSeen_ = false;
    publishActiveCall(call);
    if (onCallStarted) onCallStarted(call);
}

void MeetingDetector::callPhase(Date now) {
    DetectedCall a = *activeCall_;
    auto users = microphoneUsers();
    std::optional<DetectedCall> x;
    if (std::find(users.begin(), users.end(), a.audioProcess) != users.end()) {
        x = a;
    } else {
        x = findCandidate(users);
    }
    if (x && x->platform == a.platform) {
        lastSeen_ = now;
        if (x->tabTitle) publishActiveCall(*x);
    }
    if (!checking_ && services_.joinChecker.isTrusted()) launchCheck(a.appBundleID, false);
    if (leftSeen_) {
        endCall(lastInCall_ ? lastInCall_ : lastSeen_);
    } else if (!lastSeen_ || secondsBetween(*lastSeen_, now) > endAfter) {
        endCall(lastSeen_);
    }
}

void MeetingDetector::endCall(std::optional<Date> at) {
    publishActiveCall(std::nullopt);
    candidate_.reset();
    leftSeen_ = false;
    lastInCall_.reset();
    ++subject_;
    logger().notice("Call ended");
    if (onCallEnded) onCallEnded(at);
}

void MeetingDetector::launchCheck(const std::string& bundleID, bool waiting) {
    checking_ = true;
    std::weak_ptr<MeetingDetector*> weak = self_;
    std::uint64_t subject = subject_;
    auto clock = services_.now;
    services_.joinChecker.launch(bundleID, [weak, subject, waiting, clock](JoinCheckResult result) {
        auto self = weak.lock();
        if (!self) return;
        MeetingDetector& d = **self;
        d.checking_ = false;
        // A result for a candidate or call that has since gone says nothing about the current one.
        if (subject != d.subject_) return;
        if (waiting) {
            if (result == JoinCheckResult::inCall && !d.activeCall_) d.joinSeen_ = true;
            return;
        }
        if (!d.activeCall_) return;
        if (result == JoinCheckResult::inCall) {
            d.lastInCall_ = clock();
        } else if (result == JoinCheckResult::leftCallScreen) {
            logger().notice("Left the call screen showing");
            d.leftSeen_ = true;
        }
    });
}

std::vector<std::string> MeetingDetector::microphoneUsers() {
    std::vector<platform::audio::RecordingStream> streams;
    try {
        streams = services_.sound.recordingStreams();
    } catch (const std::exception&) {
        // Nothing of a failed listing may leave the tick (out of memory included): this second
        // simply sees no user.
        return {};
    }
    std::vector<std::string> users;
    for (const auto& s : streams) {
        if (s.corked || s.fromMonitor) continue;
        if (s.processId == services_.ownProcessId) continue;
        if (!s.applicationIdentity.empty()) users.push_back(s.applicationIdentity);
    }
    return users;
}

std::optional<DetectedCall> MeetingDetector::findCandidate() { return findCandidate(microphoneUsers()); }

std::optional<DetectedCall> MeetingDetector::findCandidate(const std::vector<std::string>& users) {
    if (users != lastBundles_) {
        logger().notice("Microphone in use by: " + joined(users));
        lastBundles_ = users;
    }
    if (users.empty()) return std::nullopt;
    for (const auto& user : users)
        for (const auto& row : callAppTable())
            if (row.matches(user)) return DetectedCall{row.platform, std::string(row.appBundleID), {}, {}, user, false};
    for (const auto& user : users) {
        const BrowserRow* row = browserRowFor(user);
        if (!row) continue;
        TabCheck check = readTabs(*row);
        switch (check.kind) {
        case TabCheck::Kind::found:
            publishBlockedBrowser(std::nullopt);
            return DetectedCall{check.platform, std::string(row->bundleID), check.title, check.url, user, false};
        case TabCheck::Kind::unreadable:
            logger().notice("Cannot read tabs of " + std::string(row->bundleID) + ": " + check.message +
                            "; treating as a call");
            publishBlockedBrowser(check.denied ? std::optional<std::string>(row->displayName()) : std::nullopt);
            return DetectedCall{Platform::other, std::string(row->bundleID), {}, {}, user, false};
        case TabCheck::Kind::noMeetingTab: break;
        case TabCheck::Kind::unknown:
            // A reader that has not answered proves no call, nor the end of the one this browser
            // is already a candidate for: a later tick decides.
            logger().notice("Tabs of " + std::string(row->bundleID) + " not known yet: " + check.message);
            if (candidate_ && candidate_->audioProcess == user && candidate_->appBundleID == row->bundleID)
                return candidate_;
            break;
        }
    }
    return std::nullopt;
}

TabCheck MeetingDetector::readTabs(const BrowserRow& row) {
    if (row.reading == TabReading::none) return TabCheck::unreadable("browser has no scripting", false);
    SessionTabs session = services_.tabs.tabs(row);
    if (session.late) return TabCheck::unknown(session.error.value_or("no answer"));
    if (session.error)
        return TabCheck::unreadable("cannot read the browser's open tabs: " + *session.error, session.denied);
    for (const auto& tab : session.tabs) {
        if (tab.url.empty()) continue;
        if (auto platform = meetingPlatform(tab.url)) return TabCheck::found(*platform, tab.title, tab.url);
    }
    logger().notice(std::string(row.bundleID) + " is using the mic but no Meet, Teams or Zoom tab is open");
    return TabCheck::noMeetingTab();
}

void MeetingDetector::publishActiveCall(std::optional<DetectedCall> call) {
    activeCall_ = std::move(call);
    for (auto& o : observers_) o();
}

void MeetingDetector::publishBlockedBrowser(std::optional<std::string> name) {
    blockedBrowser_ = std::move(name);
    for (auto& o : observers_) o();
}

}  // namespace ostrel
