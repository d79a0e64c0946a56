/*
 * The fakes note the calls they get in public fields and answer from others that a test sets.
 * services() hands them to the state in two ways: factories make those the state owns and leave
 * raw pointers behind, while shared pointers keep the rest alive across restarts. A test puts its
 * inputs in place, calls start(), then alternates between firing events and settle(). What the
 * state reports through observe() collects in changes and busyHistory.
 */
#pragma once
// Fakes of every service the application state drives, and a fixture that runs the state on a
// hand-driven main loop with a hand-driven background queue: a test decides when slow work runs
// and in which order.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state/AppState.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::testing {

struct Posted {
    std::string title, body, identifier;
};

class FakeNotifications : public Notifications {
public:
    std::vector<Posted> posted;
    int authorisations = 0;
    void post(const std::string& title, const std::string& body, const std::string& identifier) override {
        posted.push_back({title, body, identifier});
    }
    void requestAuthorisation() override { ++authorisations; }
};

class FakeRecorder : public RecorderControl {
public:
    bool recording = false;
    bool filming = false;
    bool micOnlyStart = false;
    // Reported by start() only when a target was passed too; true without a target still gives
    // false.
    bool videoStream = false;
    std::optional<std::string> startError;
    std::optional<std::string> filmingError;
    // stop() returns this whatever its arguments. The two numbers differ, so a test can notice
    // them being swapped.
    RecordingResult result{"system.m4a", "mic.m4a", std::nullopt, 0.5, 0.25};
    std::vector<std::filesystem::path> startedIn;
    std::vector<std::pair<std::optional<Date>, std::optional<Date>>> stops;
    std::function<void(const platform::Error&)> streamError;

    RecorderStart start(const std::filesystem::path& folder, const std::optional<CaptureTarget>& target) override {
        // Noted before the error is thrown, so a failed start shows up in startedIn while
        // recording stays false.
        startedIn.push_back(folder);
        if (startError) throw platform::Error("Test", 1, *startError);
        recording = true;
        return {micOnlyStart, videoStream && target.has_value()};
    }
    void startFilming(const CaptureTarget&) override {
        // Thrown before the flag is set, so after a failure filming is still false.
        if (filmingError) throw platform::Error("Test", 2, *filmingError);
        filming = true;
    }
    void stopFilming() override { filming = false; }
    RecordingResult stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) override {
        // Both cut points are kept as passed, one pair per call, even when nothing was recording.
        // Stopping also ends filming, without a stopFilming() call.
        stops.emplace_back(keepFrom, cutAt);
        recording = false;
        filming = false;
        return result;
    }
    // False again after stop(), although micOnlyStart keeps its value.
    bool micOnly() const override { return recording && micOnlyStart; }
    void setStreamErrorHandler(std::function<void(const platform::Error&)> handler) override {
        // Kept in a public field so that a test can raise a stream error by calling it.
        streamError = std::move(handler);
    }
};

class FakeTargets : public CaptureTargetPicker {
public:
    std::optional<CaptureTarget> target;
    std::vector<std::optional<DetectedCall>> asked;
    std::optional<CaptureTarget> choose(const std::optional<DetectedCall>& call, CaptureMode) override {
        // Noted even when the answer is no target, so a test can tell "not asked" from "asked and
        // nothing picked".
        asked.push_back(call);
        return target;
    }
};

class FakeDetector : public CallDetector {
public:
    CallHandler warming, started;
    EndHandler ended;
    int starts = 0;
    std::optional<DetectedCall> active;
    // The three handlers land in public fields; a test plays the detector by calling them, as in
    // detector->warming(zoomCall()). start() only counts and fires nothing.
    void setCallbacks(CallHandler w, CallHandler s, EndHandler e) override {
        warming = std::move(w);
        started = std::move(s);
        ended = std::move(e);
    }
    void start() override { ++starts; }
    std::optional<DetectedCall> activeCall() const override { return active; }
};

class FakeCalendar : public CalendarAccess {
public:
    std::optional<MeetingInvite> invite;
    int accessRequests = 0;
    std::vector<std::optional<Platform>> asked;
    // Runs on the lookup's thread before the answer: a test makes the calendar slow with it.
    std::function<void()> beforeAnswer;
    void requestAccess() override { ++accessRequests; }
    std::optional<MeetingInvite> findInvite(std::optional<Platform> platform, Date) override {
        // Noted before beforeAnswer runs, so a lookup that is being held up already counts as
        // asked.
        asked.push_back(platform);
        if (beforeAnswer) beforeAnswer();
        return invite;
    }
};

class FakeWebhooks : public Webhooks {
public:
    std::vector<Integration> list;
    std::function<Delivery(WebhookEvent, const Meeting&, const Integration&)> answer;
    std::vector<std::pair<std::string, Meeting>> sent;  // integration name, meeting as sent
    std::vector<Integration> integrations() const override { return list; }
    Delivery deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration) override {
        // Recorded before the answer is worked out, so deliveries that a test makes fail are
        // listed as well.
        sent.emplace_back(integration.name, meeting);
        if (answer) return answer(event, meeting, integration);
        // Without an answer function every delivery succeeds with status 200 and the zero Date,
        // which keeps the result the same on each run.
        return {integration.name, std::string(event.rawValue()), Date{}, 200, std::nullopt};
    }
};

class FakeNoise : public NoiseControl {
public:
    int switchRequests = 0;
    int starts = 0;
    bool switched = false;
    std::optional<std::string> physical;
    std::vector<std::string> defaultInputs;
    void start() override { ++starts; }
    // Counts the request but leaves switched alone; that flag changes only through
    // setSwitchedDefault() or by a test's hand.
    void switchDefaultInputToVirtual() override { ++switchRequests; }
    bool switchedDefault() const override { return switched; }
    void setSwitchedDefault(bool value) override { switched = value; }
    std::optional<std::string> physicalInputDevice() override { return physical; }
    void setDefaultInput(const std::string& device) override { defaultInputs.push_back(device); }
};

class FakeCleaner : public MicCleaner {
public:
    std::vector<std::pair<std::filesystem::path, std::string>> cleaned;
    void cleanMicRecording(const std::filesystem::path& file, MicMode mode) override {
        // The file itself is not opened or changed, so it need not exist.
        cleaned.emplace_back(file, std::string(mode.rawValue()));
    }
};

// Holds copies of the arguments, so a test can read them long after the call has returned.
struct TranscribeCall {
    std::optional<std::filesystem::path> system, mic;
    double systemOffset, micOffset;
    std::string language, myName;
    bool room;
};

class FakePipeline : public PipelineServices {
public:
    std::vector<TranscribeCall> transcribeCalls;
    // A function and not a value: it runs at each call, so a test can throw from it or change the
    // state midway through a transcription.
    std::function<Transcript()> transcript = [] { return Transcript{}; };
    std::vector<Meeting> notesAsked;
    std::function<std::string()> notes = [] { return std::string("# Notes"); };
    std::function<std::vector<std::string>(const std::vector<TranscriptSegment>&, const std::function<void(double)>&)>
        translation;

    Transcript transcribe(const std::optional<std::filesystem::path>& system, double systemOffset,
                          const std::optional<std::filesystem::path>& mic, double micOffset, TranscriptLanguage language,
                          const std::string& myName, bool room) override {
        // The order is that of TranscribeCall, both paths and then both offsets, while the
        // parameters alternate path and offset. Both offsets are doubles, so swapping them would
        // still compile.
        transcribeCalls.push_back({system, mic, systemOffset, micOffset, std::string(language.rawValue()), myName, room});
        return transcript();
    }
    std::string writeMeetingNotes(const Meeting& meeting, OutputLanguage) override {
        notesAsked.push_back(meeting);
        return notes();
    }
    std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>& lines, OutputLanguage,
                                                 const std::function<void(double)>& progress) override {
        // A translation set by a test takes over the progress reports too; the default below
        // reports 1.0 once, at the end.
        if (translation) return translation(lines, progress);
        std::vector<std::string> out;
        // One output per input keeps the indexes matched: "Hello." becomes "T:Hello.".
        for (const auto& line : lines) out.push_back("T:" + line.text);
        if (progress) progress(1.0);
        return out;
    }
};

class FakeInstaller : public Installer {
public:
    bool moving = false;
    std::function<void()> completion;
    int oldCopiesRemoved = 0;
    bool moveToApplicationsIfNeeded(std::function<void()> done) override {
        // Kept whether or not a move is reported, so a test can call it later to play a move that
        // failed.
        completion = std::move(done);
        return moving;
    }
    void removeOldCopies() override { ++oldCopiesRemoved; }
};

class FakeRelay : public RelayRegistration {
public:
    bool token = false;
    std::optional<std::string> invite;
    std::vector<std::string> registered;
    bool hasDeviceToken() override { return token; }
    std::optional<std::string> appInvite() override { return invite; }
    void registerInvite(const std::string& code) override { registered.push_back(code); }
};

inline TranscriptSegment line(std::string text, double start = 0) {
    TranscriptSegment s;
    s.start = start;
    // Every segment lasts one second: a start of 2 gives an end of 3. Lines made with the default
    // start all cover 0 to 1.
    s.end = start + 1;
    s.speaker = "Me";
    s.text = std::move(text);
    return s;
}

// Pass false for a call that is seen but not yet confirmed as joined.
inline DetectedCall zoomCall(bool confirmed = true) {
    DetectedCall call;
    call.platform = Platform::zoom;
    call.appBundleID = "us.zoom.xos";
    call.audioProcess = "zoom";
    call.joinConfirmed = confirmed;
    return call;
}

class StateTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after everything that may still use files in it.
    testsupport::TempDir dir{"state"};
    platform::MainRunLoop loop;
    std::deque<std::function<void()>> background;
    bool newestFirst = false;
    // Where the calendar lookups of recording starts run: at once by default; how long a start
    // waits for them (as good as for ever by default).
    std::function<void(std::function<void()>)> calendarWork;
    std::chrono::steady_clock::duration inviteDeadline = std::chrono::hours(24);
    // Stands still until a test moves it. The value is 55 × 365 = 20,075 days past Date's zero, so
    // subtracting hours from it, as saved() does, stays well above zero.
    Date clock = Date{} + std::chrono::hours(24 * 365 * 55);
    std::shared_ptr<platform::defaults::UserDefaults> previousDefaults;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;

    // Services; the state takes ownership of the owned ones at construction.
    FakeRecorder* recorder = nullptr;
    // Like the other raw pointers here, null until start() runs the factories and dangling once
    // the state is reset; each start points it at a new fake.
    FakeDetector* detector = nullptr;
    FakeCalendar* calendar = nullptr;
    FakeWebhooks* webhooks = nullptr;
    FakeNoise* noise = nullptr;
    // The shared fakes exist before start(), so a test can set their answers for the set-up
    // itself.
    std::shared_ptr<FakeTargets> targets = std::make_shared<FakeTargets>();
    std::shared_ptr<FakeNotifications> notifier = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakePipeline> pipeline = std::make_shared<FakePipeline>();
    std::shared_ptr<FakeCleaner> cleaner = std::make_shared<FakeCleaner>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakeRelay> relay = std::make_shared<FakeRelay>();
    std::unique_ptr<AppState> state;
    std::vector<AppState::Property> changes;

    void SetUp() override {
        defaults = std::make_shared<platform::defaults::UserDefaults>(dir / "defaults.json");
        // The standard defaults are global to the process. They are replaced before any state
        // exists, and the previous ones are kept for TearDown.
        previousDefaults = platform::defaults::UserDefaults::setStandard(defaults);
        defaults->set("notesMode", "cloud");
    }

    void TearDown() override {
        // Work still queued refers to the state, so it runs while the state is alive.
        if (state) settle();
        // Done here and not left to the destructor: changes and busyHistory are declared after the
        // state and would be destroyed before it, while its observer writes to them.
        state.reset();
        platform::defaults::UserDefaults::setStandard(previousDefaults);
    }

    std::filesystem::path root() const { return dir / "Meetings"; }

    // Built afresh for every start(), but always on the same root, so a second state finds what
    // the first one saved.
    AppServices services() {
        AppServices s;
        s.meetingsRoot = root();
        s.mainLoop = &loop;
        // Only queued; nothing runs until settle() or runBackground() is called.
        s.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        // Read at each call, so moving clock during a test takes effect at once.
        s.now = [this] { return clock; };
        s.calendarWork = [this](std::function<void()> work) {
            // Looked up at each call, so it can be set after start(). By default the lookup runs
            // inside the state's own call, before it returns.
            if (calendarWork) calendarWork(std::move(work));
            else work();
        };
        // Copied here, unlike the clock, so a test has to change it before start().
        s.inviteDeadline = inviteDeadline;
        s.makeRecorder = [this] {
            auto r = std::make_unique<FakeRecorder>();
            // Taken before the return gives the fake to the state; the other factories do the
            // same.
            recorder = r.get();
            return r;
        };
        s.makeDetector = [this] {
            auto d = std::make_unique<FakeDetector>();
            detector = d.get();
            return d;
        };
        s.makeCalendar = [this] {
            auto c = std::make_unique<FakeCalendar>();
            calendar = c.get();
            return c;
        };
        s.makeIntegrations = [this] {
            auto w = std::make_unique<FakeWebhooks>();
            webhooks = w.get();
            return w;
        };
        s.makeNoise = [this] {
            auto n = std::make_unique<FakeNoise>();
            noise = n.get();
            return n;
        };
        s.targets = targets;
        s.notifier = notifier;
        s.pipeline = pipeline;
        s.micCleaner = cleaner;
        s.installer = installer;
        s.relay = relay;
        return s;
    }

    // Every busy text in the order it was shown, per meeting; "" when it was cleared.
    std::map<UUID, std::vector<std::string>> busyHistory;

    AppState& start() {
        state = std::make_unique<AppState>(services());
        // Attached after construction, so changes reported inside the constructor are not
        // recorded, but those from the settle below are.
        state->observe([this](AppState::Property p) {
            changes.push_back(p);
            if (p != AppState::Property::busy) return;
            // Clearings are found first, by looking for known meetings that are no longer busy. A
            // meeting that shows "A", then "B" and is then cleared ends as "A", "B", "", and
            // further reports add no second "".
            for (auto& [id, texts] : busyHistory)
                if (!state->busy().contains(id) && (texts.empty() || !texts.back().empty())) texts.push_back("");
            for (const auto& [id, text] : state->busy()) {
                auto& texts = busyHistory[id];
                // The report does not say which meeting changed, so a text equal to the last one
                // is skipped and not listed twice.
                if (texts.empty() || texts.back() != text) texts.push_back(text);
            }
        });
        settle();
        return *state;
    }

    // Runs the main loop and the background queue until neither has anything left.
    void settle() {
        for (;;) {
            // The loop goes first because its handlers queue background work, and again after each
            // single piece because that work may post its result back. Work that always queues
            // more would keep this from ending.
            loop.runUntilIdle();
            if (background.empty()) break;
            runBackground();
        }
    }
    // One piece of background work: the oldest, or the newest when newestFirst is set.
    void runBackground() {
        std::function<void()> work;
        // The queue must not be empty. With A, B and C queued, newestFirst runs C; if C queues D,
        // then D runs before B.
        if (newestFirst) {
            work = std::move(background.back());
            background.pop_back();
        } else {
            work = std::move(background.front());
            background.pop_front();
        }
        // Runs only after the pop, because the work may queue more: popping afterwards with
        // newestFirst would drop the new piece and keep the finished one.
        work();
    }

    // Needs a started state. The change runs before the save, so the store gets the edited
    // meeting; the returned copy does not follow later changes, for which there is find().
    Meeting saved(std::function<void(Meeting&)> change = {}) {
        Meeting m;
        m.title = "Weekly";
        m.startedAt = clock - std::chrono::hours(1);
        m.status = MeetingStatus::recorded;
        m.systemAudioFile = "system.m4a";
        m.micAudioFile = "mic.m4a";
        if (change) change(m);
        state->store().save(m);
        return m;
    }

    // Returns a copy taken now, or nothing once the meeting is deleted; ask again after each
    // settle().
    std::optional<Meeting> find(const UUID& id) const {
        for (const auto& m : state->store().meetings())
            if (m.id == id) return m;
        return std::nullopt;
    }
};

}  // namespace ostrel::testing
