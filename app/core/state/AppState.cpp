/*
 * Takes a meeting from a detected call or a user's command through recording, microphone cleaning,
 * transcription, notes and webhooks. Published state changes on the main loop; slow work goes
 * through inBackground(), whose result comes back to the loop and is dropped once alive_ is gone.
 * Commands that start, stop, discard or film share one queue, serialise(), where the next begins
 * after the current one has called its release. The store holds the records, so a step finds its
 * meeting by id and writes its result back there.
 */
#include "app/core/state/AppState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <list>
#include <mutex>
#include <regex>
#include <thread>

#include "app/core/foundation/App.h"
#include "app/core/meetings/FillerWords.h"
#include "app/core/state/InterruptedRecording.h"
#include "app/core/transcription/Transcriber.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

namespace ostrel {

namespace {

const platform::log::Logger& logger() {
    static const platform::log::Logger instance("recording");
    return instance;
}

bool defaultsBool(std::string_view key) { return platform::defaults::UserDefaults::standard()->boolean(key); }

// The user-facing text of a failure.
std::string describe(const std::exception_ptr& error) {
    // The pointer must not be null, since rethrowing a null one is undefined. Callers come here
    // with an Outcome that has no value, and there inBackground() has set the error.
    // platform::Error is tried first so that its own description is shown.
    try {
        std::rethrow_exception(error);
    } catch (const platform::Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The result of background work as the main loop receives it.
template <class R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
    // Tells whether the work returned, not what it returned: an Outcome<bool> holding false, or
    // one holding an empty optional, is still true here.
    explicit operator bool() const noexcept { return value.has_value(); }
};

// This class and the ones below take the place of services that were not supplied. Questions get
// an empty answer, while work that cannot be done throws, so the ordinary failure paths show the
// text.
class NoCalendar final : public CalendarAccess {
public:
    void requestAccess() override {}
    std::optional<MeetingInvite> findInvite(std::optional<Platform>, Date) override { return std::nullopt; }
};

class NoDetector final : public CallDetector {
public:
    void setCallbacks(CallHandler, CallHandler, EndHandler) override {}
    void start() override {}
    std::optional<DetectedCall> activeCall() const override { return std::nullopt; }
};

// With no integrations listed, AppState::deliver() has nothing to go through. A direct deliver()
// reports its failure in the returned record instead of throwing.
class NoWebhooks final : public Webhooks {
public:
    std::vector<Integration> integrations() const override { return {}; }
    Delivery deliver(WebhookEvent event, const Meeting&, const Integration& integration) override {
        return {integration.name, std::string(event.rawValue()), std::chrono::system_clock::now(), std::nullopt,
                "Webhooks are not available"};
    }
};

// The exception from start() makes startWithInvite() mark the meeting as failed. stop() gives an
// empty result, so the stopping code can run to its end.
class NoRecorder final : public RecorderControl {
public:
    RecorderStart start(const std::filesystem::path&, const std::optional<CaptureTarget>&) override {
        throw platform::Error("Ostrel.AppState", 1, "Recording is not available");
    }
    void startFilming(const CaptureTarget&) override {
        throw platform::Error("Ostrel.AppState", 1, "Filming is not available");
    }
    void stopFilming() override {}
    RecordingResult stop(std::optional<Date>, std::optional<Date>) override { return {}; }
    bool micOnly() const override { return false; }
    void setStreamErrorHandler(std::function<void(const platform::Error&)>) override {}
};

// An empty choice is a normal answer: a new recording goes on with sound alone, and setFilming()
// reports that there is no target.
class NoTargets final : public CaptureTargetPicker {
public:
    std::optional<CaptureTarget> choose(const std::optional<DetectedCall>&, CaptureMode) override { return std::nullopt; }
};

class NoNotifications final : public Notifications {
public:
    void post(const std::string&, const std::string&, const std::string&) override {}
};

// The exceptions reach the steps as failed outcomes: transcribe() and writeNotes() note the text
// on the meeting, translate() just shows it.
class NoPipeline final : public PipelineServices {
public:
    Transcript transcribe(const std::optional<std::filesystem::path>&, double, const std::optional<std::filesystem::path>&,
                          double, TranscriptLanguage, const std::string&, bool) override {
        throw platform::Error("Ostrel.AppState", 2, "Transcription is not available");
    }
    std::string writeMeetingNotes(const Meeting&, OutputLanguage) override {
        throw platform::Error("Ostrel.AppState", 2, "Notes are not available");
    }
    std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>&, OutputLanguage,
                                                 const std::function<void(double)>&) override {
        throw platform::Error("Ostrel.AppState", 2, "Translation is not available");
    }
};

template <class T, class Default>
std::shared_ptr<T> make(const std::function<std::unique_ptr<T>()>& factory) {
    // No factory and a factory that returns null end the same way, in a Default, so the members
    // built with this are not null and are used without a test.
    if (factory)
        if (auto made = factory()) return std::shared_ptr<T>(std::move(made));
    return std::make_shared<Default>();
}

template <class T, class Default>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given) {
    // Callers may name the same type twice; the base class is then its own fallback.
    return given ? std::move(given) : std::make_shared<Default>();
}

// "Meeting " and the date and time in the user's locale.
std::string defaultTitle(Date now) { return "Meeting " + localizedDateTime(now, LocalizedDateStyle::medium); }

std::string percentText(double fraction) {
    // Cuts rather than rounds: 0.456 gives 45 and 0.999 gives 99. The negated comparison below
    // turns negative numbers into 0 and NaN as well, which fails any ordered comparison and has no
    // defined conversion to an integer.
    double p = std::trunc(fraction * 100);
    if (!(p >= 0)) p = 0;
    return std::to_string(static_cast<long long>(p));
}

}  // namespace

// A thread for each job, joined when the state goes (the jobs see the process's stop request
// by then, so waits end); the threads of finished jobs are joined as new ones start.
class AppState::Jobs {
public:
    // The threads are moved out under the lock but joined without it: a job that is just ending
    // needs the same lock to file itself under finished_, and joining it with the lock held would
    // wait for ever. The list nodes stay in place, so its splice still finds its slot.
    ~Jobs() {
        std::vector<std::thread> all;
        {
            std::lock_guard lock(mutex_);
            for (auto* list : {&running_, &finished_})
                for (auto& thread : *list) all.push_back(std::move(thread));
        }
        for (auto& thread : all) thread.join();
    }

    // Called on the main loop only.
    void run(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        // Joining under the lock cannot deadlock here: a thread in finished_ took the lock for the
        // last time to move itself there, and had to give it up before this call could get it.
        for (auto& thread : finished_) thread.join();
        finished_.clear();
        // The slot is made before its thread. As the lock is held until run() returns, a very
        // short job cannot move the slot to finished_ before the thread handle has been stored in
        // it. Splicing keeps list iterators valid, so slot stays usable.
        auto slot = running_.emplace(running_.end());
        try {
            *slot = std::thread([this, slot, work = std::move(work)]() mutable {
                work();
                work = nullptr;  // what the job holds goes before the thread counts as finished
                std::lock_guard lock(mutex_);
                finished_.splice(finished_.end(), running_, slot);
            });
        } catch (...) {
            running_.erase(slot);  // no thread to join
            throw;
        }
    }

private:
    std::mutex mutex_;
    std::list<std::thread> running_, finished_;
};

// Fills in the services left empty, builds the store and the collaborators, and ends with setUp(),
// either at once or when the installer calls back. That order matters because setUp() uses the
// recorder, detector, noise control and calendar without testing for null.
AppState::AppState(AppServices services)
    : services_(std::move(services)), alive_(std::make_shared<AppState*>(this)), jobs_(std::make_unique<Jobs>()) {
    if (!services_.mainLoop) services_.mainLoop = &platform::MainRunLoop::main();
    // The lambda holds a plain pointer to the Jobs object and so must not be called after jobs_ is
    // gone. Work given to a caller's own background service is not joined by Jobs.
    if (!services_.background) services_.background = [jobs = jobs_.get()](std::function<void()> work) {
        jobs->run(std::move(work));
    };
    if (!services_.now) services_.now = [] { return std::chrono::system_clock::now(); };
    // A detached thread rather than one of Jobs: a calendar lookup that hangs would otherwise hold
    // up the join when the state is destroyed.
    if (!services_.calendarWork) services_.calendarWork = [](std::function<void()> work) {
        std::thread(std::move(work)).detach();
    };
    services_.targets = orDefault<CaptureTargetPicker, NoTargets>(services_.targets);
    services_.notifier = orDefault<Notifications, NoNotifications>(services_.notifier);
    services_.pipeline = orDefault<PipelineServices, NoPipeline>(services_.pipeline);
    services_.micCleaner = orDefault<MicCleaner, MicCleaner>(services_.micCleaner);
    services_.installer = orDefault<Installer, Installer>(services_.installer);
    services_.relay = orDefault<RelayRegistration, RelayRegistration>(services_.relay);

    // The store first: it loads and repairs every meeting before anything reads them.
    store_ = std::make_unique<MeetingStore>(services_.meetingsRoot, repairInterruptedRecording,
                                            &Transcriber::removeLeftovers);
    calendar_ = make<CalendarAccess, NoCalendar>(services_.makeCalendar);
    detector_ = make<CallDetector, NoDetector>(services_.makeDetector);
    scripts_ = make<OwnedService, OwnedService>(services_.makeScripts);
    prompter_ = make<OwnedService, OwnedService>(services_.makePrompter);
    integrations_ = make<Webhooks, NoWebhooks>(services_.makeIntegrations);
    noise_ = make<NoiseControl, NoiseControl>(services_.makeNoise);
    recorder_ = make<RecorderControl, NoRecorder>(services_.makeRecorder);

    std::weak_ptr<AppState*> weak = alive_;
    // True means that the move is under way and setUp() is left to the callback. Should both paths
    // reach it, setUpDone_ turns the second call into nothing.
    bool moving = services_.installer->moveToApplicationsIfNeeded([weak] {
        if (auto state = weak.lock()) (*state)->setUp();
    });
    if (!moving) setUp();
}

AppState::~AppState() {
    // First of all steps: from here on, work posted to the loop finds the weak reference empty and
    // leaves the state alone, even if its job ends later.
    alive_.reset();
    // Handlers handed out hold the state weakly; make sure none is called any more.
    recorder_->setStreamErrorHandler(nullptr);
    detector_->setCallbacks(nullptr, nullptr, nullptr);
}

// MARK: - Published state

platform::MainRunLoop& AppState::loop() const { return *services_.mainLoop; }

Date AppState::now() const { return services_.now(); }

void AppState::observe(std::function<void(Property)> didChange) { observers_.push_back(std::move(didChange)); }

void AppState::changed(Property property) {
    // Observers run inside the change, in the order they were added. One must not call observe()
    // from its callback, since push_back may move the vector being walked here.
    for (auto& observer : observers_) observer(property);
}

void AppState::setLastError(std::optional<std::string> text) {
    lastError_ = std::move(text);
    changed(Property::lastError);
}

void AppState::setSelection(std::optional<UUID> id) {
    selection_ = id;
    changed(Property::selection);
}

void AppState::setBusy(const UUID& id, std::string text) {
    // There is one text per meeting, and a later step writes over an earlier one: "Saving
    // recording" can turn into "Cleaning your microphone" with no idle moment between.
    busy_[id] = std::move(text);
    changed(Property::busy);
}

void AppState::clearBusy(const UUID& id) {
    // Observers hear of it when there was a text to remove; clearing an idle meeting is silent.
    if (busy_.erase(id)) changed(Property::busy);
}

std::optional<Meeting> AppState::recordingMeeting() const {
    if (!recordingID_) return std::nullopt;
    return lookUp(*recordingID_);
}

// Returns a copy, which does not follow later updates of the store and can therefore be handed to
// a background thread. An id that is no longer in the store gives nothing.
std::optional<Meeting> AppState::lookUp(const UUID& id) const {
    for (const auto& meeting : store_->meetings())
        if (meeting.id == id) return meeting;
    return std::nullopt;
}

std::filesystem::path AppState::folder(const UUID& id) const { return store_->folder(id); }

// MARK: - Running work

void AppState::post(std::function<void()> job) {
    // The job is queued on the loop and dropped if the state has gone by the time it comes up,
    // which is why callers may capture this in it.
    std::weak_ptr<AppState*> weak = alive_;
    loop().post([weak, job = std::move(job)] {
        if (weak.lock()) job();
    });
}

// work runs off the main loop and should own what it uses, by copy or shared pointer; then runs on
// the loop and may use the state. work has to return a value, as Outcome keeps it in an optional,
// hence the jobs that end in "return true". If the state goes first, then is not called, nor is
// any done it holds.
template <class Work, class Then>
void AppState::inBackground(Work work, Then then) {
    using R = decltype(work());
    std::weak_ptr<AppState*> weak = alive_;
    // Taken now, because loop() needs the state and that may be gone when the work ends. The loop
    // itself has to outlive the job.
    platform::MainRunLoop* mainLoop = &loop();
    services_.background([work = std::move(work), then = std::move(then), weak, mainLoop]() mutable {
        auto outcome = std::make_shared<Outcome<R>>();
        try {
            // An exception from the work is carried to the loop as the outcome's error, so it does
            // not escape on the worker thread.
            outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        mainLoop->post([weak, then = std::move(then), outcome]() mutable {
            if (weak.lock()) then(std::move(*outcome));
        });
    });
}

// Runs op at once when the queue is idle, otherwise after those ahead of it. An op may hold its
// turn over several background steps and has to call its release on every path, or nothing queued
// behind it runs. Tests of the recording state belong inside op: they may have changed since it
// was queued.
void AppState::serialise(std::function<void(Done)> op) {
    controlQueue_.push_back(std::move(op));
    if (!controlBusy_) runNextControl();
}

void AppState::runNextControl() {
    if (controlQueue_.empty()) {
        controlBusy_ = false;
        return;
    }
    controlBusy_ = true;
    auto op = std::move(controlQueue_.front());
    controlQueue_.pop_front();
    // Makes a second call of release do nothing; otherwise one op could set two successors going,
    // and they would overlap.
    auto released = std::make_shared<bool>(false);
    op([this, released] {
        if (*released) return;
        *released = true;
        // Posted rather than called, so the callback that released the turn finishes first and a
        // long queue does not nest call in call.
        post([this] { runNextControl(); });
    });
}

// MARK: - Start-up

void AppState::setUp() {
    if (setUpDone_) return;
    setUpDone_ = true;
    services_.installer->removeOldCopies();
    // Has to precede migrateFillerRemoval(): on a fresh installation "removeFillers" is true just
    // through registration and would read as false before it. Call events read "autoRecord" in the
    // same way, so the detector starts later still.
    Settings::migrateAndRegisterDefaults();
    migrateFillerRemoval();

    std::weak_ptr<AppState*> weak = alive_;
    platform::MainRunLoop* mainLoop = &loop();
    // The handler may be called off the main loop, so it takes the text, queues it and looks for
    // the state when the loop gets there. The detector's callbacks below follow the same pattern.
    recorder_->setStreamErrorHandler([weak, mainLoop](const platform::Error& error) {
        std::string text = error.description();
        mainLoop->post([weak, text] {
            if (auto state = weak.lock()) (*state)->recorderStreamFailed(platform::Error("", 0, text));
        });
    });
    detector_->setCallbacks(
        [weak, mainLoop](const DetectedCall& call) {
            mainLoop->post([weak, call] {
                if (auto state = weak.lock()) (*state)->callWarming(call);
            });
        },
        [weak, mainLoop](const DetectedCall& call) {
            mainLoop->post([weak, call] {
                if (auto state = weak.lock()) (*state)->callStarted(call);
            });
        },
        [weak, mainLoop](std::optional<Date> at) {
            mainLoop->post([weak, at] {
                if (auto state = weak.lock()) (*state)->callEnded(at);
            });
        });
    detector_->start();
    noise_->start();
    services_.notifier->requestAuthorisation();
    auto calendar = calendar_;
    inBackground([calendar] { calendar->requestAccess(); return true; }, [](Outcome<bool>) {});
    post([this] { registerRelayWithInvite(); });
}

void AppState::migrateFillerRemoval() {
    auto defaults = platform::defaults::UserDefaults::standard();
    if (!defaults->boolean("removeFillers")) return;
    if (defaults->boolean("fillersRemovedV1")) return;
    // The ids are gathered first, so that the walk over the store's list is over before the
    // updates begin.
    std::vector<UUID> ids;
    for (const auto& meeting : store_->meetings())
        if (!meeting.transcript.empty()) ids.push_back(meeting.id);
    for (const auto& id : ids) store_->update(id, [](Meeting& meeting) { removeFillers(meeting); });
    // Set after the updates, so a run that was cut short is repeated at the next start. With
    // "removeFillers" off the marker stays unset, and the old transcripts are cleaned at the first
    // start after it is turned on.
    defaults->set("fillersRemovedV1", true);
}

void AppState::removeFillers(Meeting& meeting) {
    if (!meeting.translations.empty()) {
        // Translated lines are matched by index: keep every line.
        for (auto& line : meeting.transcript) line.text = cleanFillerWords(line.text);
    } else {
        // Unlike the branch above, this form may drop a line that held nothing but fillers.
        meeting.transcript = cleanFillerWords(meeting.transcript);
    }
}

// Meant for the first registration: a stored device token ends it at once. A failed registration
// is not reported here, and the next start tries again as long as there is still no token.
void AppState::registerRelayWithInvite() {
    auto relay = services_.relay;
    if (relay->hasDeviceToken()) return;
    auto invite = relay->appInvite();
    if (!invite || invite->empty()) return;
    inBackground([relay, code = *invite] { relay->registerInvite(code); return true; }, [](Outcome<bool>) {});
}

void AppState::recorderStreamFailed(const platform::Error& error) {
    // Copied before anything is queued, because the reference need not outlive this call. A call
    // from another thread comes back through post(), as the state below belongs to the loop.
    std::string text = error.description();
    if (!loop().isCurrentThread()) {
        post([this, text] { recorderStreamFailed(platform::Error("", 0, text)); });
        return;
    }
    setLastError(text);
    // Not the user's stop: the call, if one is in progress, may be recorded again.
    serialise([this](Done release) { doStop(std::nullopt, release, {}); });
}

// MARK: - Call events

void AppState::callWarming(const DetectedCall& call, Done done) {
    // Done outside the queue, so that the input is switched even while an earlier recording is
    // still being stopped.
    noise_->switchDefaultInputToVirtual();
    serialise([this, call, done](Done release) {
        auto finish = [release, done] {
            release();
            if (done) done();
        };
        // Tested when the turn comes, not when the event arrived: an operation ahead in the queue
        // may have started a recording or marked the call as stopped.
        if (!defaultsBool("autoRecord") || recordingID_ || callStoppedByUser_) return finish();
        recordingWasAutomatic_ = true;
        joinedAt_.reset();
        // Standby marks a recording that began before the call was joined. callStarted() turns it
        // into an ordinary one and callEnded() throws it away. Passing false for joined below
        // holds back the start notice until then.
        standby_ = true;
        changed(Property::standby);
        doStart(call, CaptureMode::autoCurrent(), false, [this, finish] {
            // No recordingID_ after doStart() means that the start failed, so standby must not
            // stay on.
            if (!recordingID_ && standby_) {
                standby_ = false;
                changed(Property::standby);
            }
            finish();
        });
    });
}

void AppState::callStarted(const DetectedCall& call, Done done) {
    noise_->switchDefaultInputToVirtual();
    serialise([this, call, done](Done release) {
        auto finish = [release, done] {
            release();
            if (done) done();
        };
        if (recordingID_) {
            // The call was recorded from its warming, so nothing new is started: the recording
            // leaves standby, and the notice held back until now goes out. A recording that is not
            // on standby is left as it is.
            if (standby_) {
                standby_ = false;
                changed(Property::standby);
                // A join confirmed at 10:00:05 gives 10:00:04, a margin of one second. doStop()
                // hands this to the recorder as the point to keep from, and finishStop() makes it
                // the start of the meeting. Without confirmation nothing is cut.
                if (call.joinConfirmed)
                    joinedAt_ = now() - std::chrono::seconds(1);
                else
                    joinedAt_.reset();
                if (auto meeting = recordingMeeting())
                    services_.notifier->post("Recording: " + meeting->title, std::string(recordingBody),
                                             meeting->id.uuidString());
            }
            return finish();
        }
        // callStoppedByUser_ keeps a call the user has stopped from being recorded again at its
        // next event; callEnded() takes the mark away.
        if (!defaultsBool("autoRecord") || callStoppedByUser_) return finish();
        recordingWasAutomatic_ = true;
        doStart(call, CaptureMode::autoCurrent(), true, finish);
    });
}

void AppState::callEnded(std::optional<Date> at, Done done) {
    // Not queued, like the switch when the call began, so the input comes back without waiting for
    // the recorder. The flag is cleared first, and a second end event does not repeat this.
    if (noise_->switchedDefault()) {
        noise_->setSwitchedDefault(false);
        if (auto device = noise_->physicalInputDevice()) noise_->setDefaultInput(*device);
    }
    serialise([this, at, done](Done release) {
        // Cleared before the early return below, so that the next call can be recorded even when
        // nothing was running at the end of this one.
        callStoppedByUser_ = false;
        if (!recordingID_ || !recordingWasAutomatic_) {
            release();
            if (done) done();
            return;
        }
        // Still on standby means that the call ended without having been joined, so what was
        // captured is deleted rather than saved.
        if (standby_) {
            doDiscard([release, done] {
                release();
                if (done) done();
            });
        } else {
            // release and done go in separately: the queue moves on when the recorder has stopped,
            // not after transcription and notes.
            doStop(at, release, done);
        }
    });
}

// MARK: - Recording control

std::optional<std::string> AppState::usableTabTitle(const std::optional<DetectedCall>& call) {
    // Gives the trimmed title when it says something about the meeting: "  Weekly sync " becomes
    // "Weekly sync". Blank text, "Meet" and "Meet - abc" give nothing, and startWithInvite() goes
    // on to its next choice.
    if (!call || !call->tabTitle) return std::nullopt;
    const std::string& raw = *call->tabTitle;
    auto first = raw.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    auto last = raw.find_last_not_of(" \t");
    std::string title = raw.substr(first, last - first + 1);
    if (title == "Meet") return std::nullopt;
    // "Meet", optional white space, then a hyphen, an en dash or an em dash.
    static const std::regex meetPrefix("^Meet\\s*(-|\xE2\x80\x93|\xE2\x80\x94)");
    // The two long dashes are several bytes each in UTF-8, and std::regex compares one char at a
    // time; hence the alternatives in the pattern where a bracket set would match single bytes.
    if (std::regex_search(title, meetPrefix)) return std::nullopt;
    return title;
}

void AppState::startRecording(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done) {
    serialise([this, call, mode, joined, done](Done release) {
        doStart(call, mode, joined, [release, done] {
            release();
            if (done) done();
        });
    });
}

void AppState::recordNow(CaptureMode mode, std::optional<DetectedCall> call, Done done) {
    // Passing true for joined makes the start notice appear at once, since no join event is
    // awaited.
    startRecording(std::move(call), mode, true, std::move(done));
}

void AppState::doStart(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done) {
    // A start during a recording is not an error: done is called, and the running recording stays
    // as it is.
    if (recordingID_) return done();
    // Two clocks on purpose: the steady one times the start for the log and is not moved by clock
    // changes, while now() gives the date kept in the meeting.
    auto requested = std::chrono::steady_clock::now();
    Date startedAt = now();
    std::optional<Platform> callPlatform;
    if (call) callPlatform = call->platform;

    // The calendar is asked off the main thread, and the start goes on with whichever comes first:
    // its answer or the deadline. A calendar that is slow to read never holds the recorder back.
    struct Lookup {
        bool settled = false;
    };
    auto lookup = std::make_shared<Lookup>();
    auto go = [this, lookup, call, mode, joined, done, requested, startedAt](const std::optional<MeetingInvite>& invite) {
        // The deadline and the calendar's answer both call this on the main loop, so a shared
        // plain flag does without a lock. Whichever comes second returns here; without the test
        // the meeting would be created twice.
        if (lookup->settled) return;
        lookup->settled = true;
        startWithInvite(call, mode, joined, done, requested, startedAt, invite);
    };
    std::weak_ptr<AppState*> weak = alive_;
    loop().postAfter(services_.inviteDeadline, [weak, go] {
        if (!weak.lock()) return;
        logger().notice("The calendar did not answer in time: recording without an invite");
        const std::optional<MeetingInvite> none;
        go(none);
    });
    auto calendar = calendar_;
    platform::MainRunLoop* mainLoop = &loop();
    services_.calendarWork([calendar, callPlatform, startedAt, weak, mainLoop, go] {
        std::optional<MeetingInvite> invite;
        // A lookup that fails is still an answer: it goes back as "no invite", and the start need
        // not wait for the deadline.
        try {
            invite = calendar->findInvite(callPlatform, startedAt);
        } catch (const std::exception&) {
            // no invite then
        }
        mainLoop->post([weak, go, invite = std::move(invite)] {
            if (weak.lock()) go(invite);
        });
    });
}

void AppState::startWithInvite(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done,
                               std::chrono::steady_clock::time_point requested, Date startedAt,
                               std::optional<MeetingInvite> invite) {
    // The invite leads for the title, the call for the platform. A Google Meet call without an
    // invite whose tab just says "Meet" becomes "Google Meet call"; with neither call nor invite
    // the title is made from the date and the platform is other.
    Meeting meeting;
    meeting.id = UUID();
    if (invite)
        meeting.title = invite->title;
    else if (auto tab = usableTabTitle(call))
        meeting.title = *tab;
    else if (call && call->platform == Platform::meet)
        meeting.title = "Google Meet call";
    else
        meeting.title = defaultTitle(startedAt);
    if (call)
        meeting.platform = call->platform;
    else if (invite && invite->platform)
        meeting.platform = *invite->platform;
    else
        meeting.platform = Platform::other;
    meeting.captureMode = mode;
    meeting.startedAt = startedAt;
    meeting.status = MeetingStatus::recording;
    if (invite) {
        meeting.eventStart = invite->start;
        meeting.eventEnd = invite->end;
        meeting.organizer = invite->organizer;
        meeting.agenda = invite->agenda;
        meeting.attendees = invite->attendees;
        meeting.joinURL = invite->joinURL;
    }
    // The invite's link is preferred; the address of the call's tab fills in where there is none.
    if (!meeting.joinURL && call) meeting.joinURL = call->tabURL;

    auto begin = [this, call, joined, done, requested](Meeting meeting, std::optional<CaptureTarget> target) {
        // Saved with the status recording before the recorder starts, so that a failed start has a
        // record to be written on.
        store_->save(meeting);
        recordingID_ = meeting.id;
        changed(Property::recordingID);
        auto recorder = recorder_;
        auto folder = store_->folder(meeting.id);
        inBackground(
            [recorder, folder, target] { return recorder->start(folder, target); },
            [this, call, joined, done, requested, meeting, target](Outcome<RecorderStart> outcome) {
                const UUID id = meeting.id;
                const std::string idText = id.uuidString();
                if (outcome) {
                    // Kept once the recorder runs, so that setFilming() can later look for the
                    // window of this same call.
                    recordingCall_ = call;
                    std::optional<std::string> label;
                    // Both are needed: a target may have been chosen and the recorder still
                    // deliver no video, and then the meeting counts as audio.
                    if (outcome.value->videoStream && target) label = target->label;
                    filming_ = label;
                    changed(Property::filming);
                    // The record says what is captured: audio, until a film starts.
                    if (!label && meeting.captureMode != CaptureMode::audio)
                        store_->update(id, [](Meeting& m) { m.captureMode = CaptureMode::audio; });
                    std::chrono::duration<double> took = std::chrono::steady_clock::now() - requested;
                    char line[64];
                    std::snprintf(line, sizeof line, "Recording started in %.2fs", took.count());
                    logger().notice(line);
                    // This warning goes out even before the call is joined, and it replaces the
                    // ordinary start notice, which waits for the join.
                    if (outcome.value->micOnly) {
                        store_->update(id, [](Meeting& m) { m.errorMessage = std::string(micOnlyText); });
                        services_.notifier->post("Recording your side only: " + meeting.title, std::string(micOnlyText),
                                                 idText);
                    } else if (joined) {
                        services_.notifier->post("Recording: " + meeting.title, std::string(recordingBody), idText);
                    }
                } else {
                    std::string text = describe(outcome.error);
                    // Without this the next start would be turned away as if a recording were
                    // running. The meeting itself stays in the store as failed, with the reason.
                    recordingID_.reset();
                    changed(Property::recordingID);
                    Date ended = now();
                    store_->update(id, [&](Meeting& m) {
                        m.status = MeetingStatus::failed;
                        m.endedAt = ended;
                        m.errorMessage = text;
                    });
                    setLastError(text);
                    services_.notifier->post("Ostrel could not record " + meeting.title, text,
                                             UUID().uuidString());
                }
                // Reached after success and failure alike, because done is what gives back the
                // turn in the queue.
                done();
            });
    };

    // Audio needs no target and starts at once. The other modes first ask the picker in the
    // background, and the turn in the queue stays taken meanwhile.
    if (mode == CaptureMode::audio) return begin(std::move(meeting), std::nullopt);
    auto targets = services_.targets;
    inBackground([targets, call, mode] { return targets->choose(call, mode); },
                 [this, begin, meeting](Outcome<std::optional<CaptureTarget>> outcome) mutable {
                     std::optional<CaptureTarget> target;
                     if (outcome) target = std::move(*outcome.value);
                     // Nothing to film: the call is recorded with its sound, and the user told.
                     if (!target) setLastError(std::string(noFilmTargetText));
                     begin(std::move(meeting), std::move(target));
                 });
}

void AppState::stopRecording(std::optional<Date> at, Done done) {
    serialise([this, at, done](Done release) {
        // A recording bound to a detected call: that call has not ended (its end would have
        // stopped the recording first), so its end is still to come and clears the mark.
        if (recordingID_ && recordingWasAutomatic_) callStoppedByUser_ = true;
        doStop(at, release, done);
    });
}

// The two callbacks mark different ends: released gives back the queue once the recorder has
// stopped, while done waits for cleaning, transcription and notes. A new meeting can thus be
// recorded while the last one is still being worked on.
void AppState::doStop(std::optional<Date> at, Done released, Done done) {
    if (!done) done = [] {};
    if (!recordingID_) {
        released();
        return done();
    }
    const UUID id = *recordingID_;
    // Cleared before the recorder has stopped, so observers see the recording end at once. From
    // here the meeting is known by the local id that the callbacks carry.
    recordingID_.reset();
    changed(Property::recordingID);
    if (standby_) {
        standby_ = false;
        changed(Property::standby);
    }
    // Taken out and reset together: a join time left behind would be applied to the next
    // recording.
    std::optional<Date> keepFrom = joinedAt_;
    joinedAt_.reset();
    setBusy(id, "Saving recording");
    auto recorder = recorder_;
    inBackground([recorder, keepFrom, at] { return recorder->stop(keepFrom, at); },
                 [this, id, keepFrom, released, done](Outcome<RecordingResult> outcome) {
                     RecordingResult result = outcome ? *outcome.value : RecordingResult{};
                     if (filming_) {
                         filming_.reset();
                         changed(Property::filming);
                     }
                     recordingCall_.reset();
                     // Comes after filming_ and recordingCall_ have been cleared, as the next
                     // operation may set them for its own recording.
                     released();
                     // Read once and handed on, so the cleaning and the mode kept in the meeting
                     // agree even if the setting changes in between.
                     MicMode micMode = MicMode::current();
                     if (result.micAudioFile && micMode != MicMode::off) {
                         setBusy(id, "Cleaning your microphone");
                         auto cleaner = services_.micCleaner;
                         auto file = store_->folder(id) / *result.micAudioFile;
                         inBackground([cleaner, file, micMode] { cleaner->cleanMicRecording(file, micMode); return true; },
                                      [this, id, keepFrom, result, micMode, done](Outcome<bool>) {
                                          // The outcome of the cleaning is not looked at: the
                                          // meeting is finished with the same file either way.
                                          finishStop(id, keepFrom, result, micMode, done);
                                      });
                     } else {
                         finishStop(id, keepFrom, result, micMode, done);
                     }
                 });
}

void AppState::finishStop(const UUID& id, std::optional<Date> keepFrom, RecordingResult result, MicMode micMode,
                          Done done) {
    clearBusy(id);
    Date ended = now();
    keepResult(id, [&](Meeting& m) {
        // A recording begun while waiting now starts at the join, in step with what the recorder
        // was asked to keep.
        if (keepFrom) m.startedAt = *keepFrom;
        // Kept with the meeting because transcribe() takes the mode from there and not from the
        // setting of the moment.
        m.micMode = std::string(micMode.rawValue());
        m.endedAt = ended;
        m.status = MeetingStatus::recorded;
        m.systemAudioFile = result.systemAudioFile;
        m.micAudioFile = result.micAudioFile;
        m.videoFile = result.videoFile;
        m.systemAudioOffset = result.systemAudioOffset;
        m.micAudioOffset = result.micAudioOffset;
    });
    if (!defaultsBool("autoTranscribe")) return done();
    // Notes need both the switch and a mode other than off. Without them transcription still runs,
    // and done is called when it ends.
    bool notes = defaultsBool("autoSummarise") && NotesMode::current() != NotesMode::off;
    transcribe(id, notes, done);
}

void AppState::discardWaitingScreenRecording(Done done) {
    serialise([this, done](Done release) {
        doDiscard([release, done] {
            release();
            if (done) done();
        });
    });
}

void AppState::doDiscard(Done done) {
    if (!recordingID_) return done();
    const UUID id = *recordingID_;
    recordingID_.reset();
    changed(Property::recordingID);
    standby_ = false;
    changed(Property::standby);
    auto recorder = recorder_;
    // The recorder is stopped first and the meeting deleted in the callback, so its folder does
    // not go while it is still being written to. The deletion happens whether or not the stop
    // succeeded.
    inBackground([recorder] { return recorder->stop(std::nullopt, std::nullopt); },
                 [this, id, done](Outcome<RecordingResult>) {
                     // Nothing of the discarded recording is filmed or followed any more.
                     if (filming_) {
                         filming_.reset();
                         changed(Property::filming);
                     }
                     recordingCall_.reset();
                     joinedAt_.reset();
                     store_->deleteMeeting(id);
                     logger().notice("Left before joining; the waiting-screen recording was deleted");
                     done();
                 });
}

void AppState::setFilming(CaptureMode mode, Done done) {
    serialise([this, mode, done](Done release) {
        auto finish = [release, done] {
            release();
            if (done) done();
        };
        // Leaves quietly when there is nothing to do: no recording, a recording of the microphone
        // alone, a mode without a picture, or a film already running.
        if (!recordingID_ || recorder_->micOnly() || mode == CaptureMode::audio || filming_) return finish();
        // The call the recording began with is preferred. One started without a call takes the
        // call that is in progress now, if there is one.
        std::optional<DetectedCall> call = recordingCall_ ? recordingCall_ : detector_->activeCall();
        auto targets = services_.targets;
        inBackground([targets, call, mode] { return targets->choose(call, mode); },
                     [this, mode, finish](Outcome<std::optional<CaptureTarget>> outcome) {
                         // The outer optional says whether the picker returned, the inner one
                         // whether it chose something. Both must hold before the double
                         // dereference below.
                         if (!outcome || !*outcome.value) {
                             setLastError(std::string(noFilmTargetText));
                             return finish();
                         }
                         CaptureTarget target = **outcome.value;
                         auto recorder = recorder_;
                         inBackground([recorder, target] { recorder->startFilming(target); return true; },
                                      [this, mode, finish, label = target.label](Outcome<bool> started) {
                                          if (!started) {
                                              setLastError("Could not start filming: " + describe(started.error));
                                              return finish();
                                          }
                                          filming_ = label;
                                          changed(Property::filming);
                                          if (recordingID_)
                                              store_->update(*recordingID_, [mode](Meeting& m) {
                                                  // Raises the mode from audio once: a later film in
                                                  // another mode leaves the first one in the record.
                                                  if (m.captureMode == CaptureMode::audio) m.captureMode = mode;
                                              });
                                          finish();
                                      });
                     });
    });
}

void AppState::stopFilming(Done done) {
    serialise([this, done](Done release) {
        // The recorder is asked even when filming_ is empty, and the label is cleared whatever the
        // outcome, so the display does not go on showing a film.
        auto recorder = recorder_;
        inBackground([recorder] { recorder->stopFilming(); return true; }, [this, release, done](Outcome<bool>) {
            if (filming_) {
                filming_.reset();
                changed(Property::filming);
            }
            release();
            if (done) done();
        });
    });
}

// MARK: - Pipeline steps

void AppState::transcribe(const UUID& id, bool thenWriteNotes, Done done) {
    // An empty done is replaced here, so the paths below can call it without a test. writeNotes()
    // and translate() do the same.
    if (!done) done = [] {};
    auto meeting = lookUp(id);
    if (!meeting) return done();
    setBusy(id, "Transcribing");
    store_->update(id, [](Meeting& m) {
        m.status = MeetingStatus::transcribing;
        m.errorMessage.reset();
    });
    std::optional<std::filesystem::path> system, mic;
    if (meeting->systemAudioFile) system = store_->folder(id) / *meeting->systemAudioFile;
    if (meeting->micAudioFile) mic = store_->folder(id) / *meeting->micAudioFile;
    auto pipeline = services_.pipeline;
    // Language, name and room mode are settled on the loop before the work starts, so a setting
    // changed during a long transcription has no effect on it.
    auto language = TranscriptLanguage::current();
    auto myName = Settings::myName();
    // Taken from the mode saved when the meeting was recorded, which may differ from today's
    // setting.
    bool room = meeting->micMode == std::string("room");
    double systemOffset = meeting->systemAudioOffset, micOffset = meeting->micAudioOffset;
    inBackground(
        [=] { return pipeline->transcribe(system, systemOffset, mic, micOffset, language, myName, room); },
        [this, id, thenWriteNotes, done](Outcome<PipelineServices::Transcript> outcome) {
            if (!outcome) {
                // Back to the status from before this step: the audio is still there, so the
                // transcription can be asked for again.
                failMeeting(id, describe(outcome.error), MeetingStatus::recorded);
                return done();
            }
            auto& lines = outcome.value->segments;
            // Emptiness is judged after filler removal: a transcript of fillers only holds no speech.
            auto kept = defaultsBool("removeFillers") ? cleanFillerWords(lines) : lines;
            bool empty = kept.empty();
            keepResult(id, [&](Meeting& m) {
                m.transcript = kept;
                m.detectedLanguage = outcome.value->language;
                // Translations belong to the old lines by position and would be paired with the
                // wrong ones after a new transcription.
                m.translations.clear();
                m.status = MeetingStatus::transcribed;
                if (empty)
                    m.errorMessage = std::string(noSpeechText);
                else
                    m.errorMessage.reset();
            });
            clearBusy(id);
            // Sent after the transcript has been stored, and also when no speech was found; notes
            // are not written in that case.
            deliver(WebhookEvent::transcribed, id);
            if (thenWriteNotes && !empty) return writeNotes(id, OutputLanguage::current(), done);
            done();
        });
}

void AppState::writeNotes(const UUID& id, OutputLanguage language, Done done) {
    if (!done) done = [] {};
    // The mode is tested again because notes can be asked for without passing through
    // finishStop(). With the mode off, or without a transcript, nothing is changed and done is
    // called.
    if (NotesMode::current() == NotesMode::off) return done();
    auto meeting = lookUp(id);
    if (!meeting || meeting->transcript.empty()) return done();
    setBusy(id, "Writing notes");
    store_->update(id, [](Meeting& m) {
        m.status = MeetingStatus::summarising;
        m.errorMessage.reset();
    });
    auto pipeline = services_.pipeline;
    // The worker gets its own copy of the meeting and does not read the store, which belongs to
    // the loop.
    inBackground([pipeline, copy = *meeting, language] { return pipeline->writeMeetingNotes(copy, language); },
                 [this, id, language, title = meeting->title, done](Outcome<std::string> outcome) {
                     if (!outcome) {
                         failMeeting(id, describe(outcome.error), MeetingStatus::transcribed);
                         return done();
                     }
                     keepResult(id, [&](Meeting& m) {
                         m.summary = *outcome.value;
                         m.summaryLanguage = std::string(language.rawValue());
                         m.status = MeetingStatus::ready;
                     });
                     clearBusy(id);
                     services_.notifier->post("Notes ready: " + title, std::string(notesReadyBody),
                                              UUID().uuidString());
                     // Follows keepResult(), because the meeting is looked up again for delivery
                     // and should by then carry the summary.
                     deliver(WebhookEvent::notesReady, id);
                     done();
                 });
}

// Stores a finished result and tells the user when it could not be saved, which the plain
// store_->update() calls for progress do not. If the meeting is no longer in the store, the
// message names it by its id.
void AppState::keepResult(const UUID& id, const std::function<void(Meeting&)>& change) {
    const std::error_code error = store_->update(id, change);
    if (!error) return;
    auto meeting = lookUp(id);
    setLastError("Could not save \"" + (meeting ? meeting->title : id.uuidString()) + "\": " + error.message());
}

// status is the one to fall back to, not a failed status: recorded after a transcription,
// transcribed after the notes. The reason is both shown and kept with the meeting.
void AppState::failMeeting(const UUID& id, const std::string& error, MeetingStatus status) {
    clearBusy(id);
    setLastError(error);
    store_->update(id, [&](Meeting& m) {
        m.status = status;
        m.errorMessage = error;
    });
}

// Unlike the other steps this leaves the status of the meeting alone, so a failure ends in a
// message and the transcript and notes stand as they were.
void AppState::translate(const UUID& id, OutputLanguage language, Done done) {
    if (!done) done = [] {};
    if (NotesMode::current() == NotesMode::off) return done();
    auto meeting = lookUp(id);
    if (!meeting || meeting->transcript.empty()) return done();
    const std::string name(language.rawValue());
    setBusy(id, "Translating to " + name);
    auto pipeline = services_.pipeline;
    std::weak_ptr<AppState*> weak = alive_;
    platform::MainRunLoop* mainLoop = &loop();
    // Called off the main thread: the report is applied on the main loop, after the state is
    // known to exist.
    auto progress = [weak, mainLoop, id, language](double fraction) {
        mainLoop->post([weak, id, language, fraction] {
            if (auto state = weak.lock()) (*state)->reportTranslationProgress(id, language, fraction);
        });
    };
    inBackground(
        [pipeline, lines = meeting->transcript, language, progress] {
            return pipeline->translateTranscript(lines, language, progress);
        },
        [this, id, name, done](Outcome<std::vector<std::string>> outcome) {
            if (!outcome) {
                clearBusy(id);
                setLastError(describe(outcome.error));
                return done();
            }
            // Filed under the language's raw value, such as "French"; translating into the same
            // language again replaces the earlier lines.
            keepResult(id, [&](Meeting& m) { m.translations[name] = *outcome.value; });
            clearBusy(id);
            done();
        });
}

void AppState::reportTranslationProgress(const UUID& id, OutputLanguage language, double fraction) {
    // With a fraction of 0.456 and French the text reads "Translating to French (45%)".
    setBusy(id, "Translating to " + std::string(language.rawValue()) + " (" + percentText(fraction) + "%)");
}

void AppState::deliver(WebhookEvent event, const UUID& id) {
    for (const auto& integration : integrations_->integrations()) {
        if (!integration.enabled || !integration.events.contains(event)) continue;
        // Each delivery is queued with its own copy of the integration, because the list being
        // walked is gone when the job runs.
        post([this, event, id, integration] { deliverToIntegration(id, event, integration); });
    }
}

void AppState::deliverToIntegration(const UUID& id, WebhookEvent event, const Integration& integration) {
    // Looked up when the delivery comes up, so it sends the meeting as it is by then; one deleted
    // in the meantime is not sent.
    auto meeting = lookUp(id);
    if (!meeting) return;
    auto webhooks = integrations_;
    inBackground([webhooks, event, copy = *meeting, integration] { return webhooks->deliver(event, copy, integration); },
                 [this, id, name = integration.name](Outcome<Delivery> outcome) {
                     if (!outcome) return;
                     const Delivery& record = *outcome.value;
                     keepResult(id, [&](Meeting& m) {
                         // The list is made with the first delivery, so a meeting that was not
                         // sent anywhere has none.
                         if (!m.deliveries) m.deliveries.emplace();
                         m.deliveries->push_back(record);
                     });
                     // A status from 200 to 299, such as 204, ends quietly. Otherwise the error
                     // text is preferred; without one a 500 shows as "HTTP 500", and a record with
                     // neither status nor error as "HTTP 0".
                     if (record.status && *record.status >= 200 && *record.status <= 299) return;
                     if (record.error)
                         setLastError(name + ": " + *record.error);
                     else
                         setLastError(name + ": HTTP " + std::to_string(record.status.value_or(0)));
                 });
}

void AppState::deleteMeeting(const UUID& id) {
    // The meeting being recorded is not deleted, as the recorder is still using its folder;
    // doDiscard() stops it first.
    if (recordingID_ == id) return;
    // Before the deletion, so that observers told of the lost selection run while the meeting can
    // still be found.
    if (selection_ == id) setSelection(std::nullopt);
    store_->deleteMeeting(id);
}

}  // namespace ostrel
