#pragma once
// The application's one central state: it owns the long-lived services, starts them in order,
// and carries a detected call through recording, the microphone clean-up, transcription, notes,
// translation and webhook delivery. Confined to the main run loop: every field and operation
// belongs to it. Slow work runs in the background and its result comes back to the main loop;
// an operation that "awaits" takes a completion, called on the main loop when it has finished.
//
// The views observe it through observe(): each change of a published property is reported after
// it happened, naming the property. The meeting list is the store's and is observed there.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/detection/DetectedCall.h"
#include "app/core/foundation/Date.h"
#include "app/core/foundation/UUID.h"
#include "app/core/integrations/Integration.h"
#include "app/core/meetings/Meeting.h"
#include "app/core/meetings/MeetingStore.h"
#include "app/core/settings/Settings.h"
#include "app/core/state/StateServices.h"

namespace platform {
class MainRunLoop;
}

namespace ostrel {

// How the state is built: where its meetings live, where its work runs, and a factory for each
// owned service, called once each in the order of the fields. A missing factory gives a service
// that does nothing.
struct AppServices {
    std::filesystem::path meetingsRoot = MeetingStore::defaultRoot();
    // The main loop; none means platform::MainRunLoop::main().
    platform::MainRunLoop* mainLoop = nullptr;
    // Runs slow work off the main thread; none means a thread of its own for each job. Much of
    // it waits for minutes (on a provider, on a webhook receiver and the pauses between its
    // attempts): on a bounded pool such waits would keep a recording from starting.
    std::function<void(std::function<void()>)> background;
    // Runs the calendar lookup of a recording's start; none means a thread of its own, so that a
    // slow calendar never holds a worker the recorder needs.
    std::function<void(std::function<void()>)> calendarWork;
    // How long a recording's start waits for the calendar: past it the meeting is made without
    // an invite and the recorder starts; the lookup's late answer is dropped.
    std::chrono::steady_clock::duration inviteDeadline = std::chrono::seconds(2);
    std::function<Date()> now;

    std::function<std::unique_ptr<CalendarAccess>()> makeCalendar;
    std::function<std::unique_ptr<CallDetector>()> makeDetector;
    std::function<std::unique_ptr<OwnedService>()> makeScripts;
    std::function<std::unique_ptr<OwnedService>()> makePrompter;
    std::function<std::unique_ptr<Webhooks>()> makeIntegrations;
    std::function<std::unique_ptr<NoiseControl>()> makeNoise;
    std::function<std::unique_ptr<RecorderControl>()> makeRecorder;

    std::shared_ptr<CaptureTargetPicker> targets;
    std::shared_ptr<Notifications> notifier;
    std::shared_ptr<PipelineServices> pipeline;
    std::shared_ptr<MicCleaner> micCleaner;
    std::shared_ptr<Installer> installer;
    std::shared_ptr<RelayRegistration> relay;
};

class AppState {
public:
    using Done = std::function<void()>;

    // The published properties, as observers are told about them.
    enum class Property { recordingID, busy, lastError, selection, standby, filming };

    // Creates the owned services, then runs the start-up (setUp(), unless the application is
    // being moved into the applications folder).
    explicit AppState(AppServices services = {});
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Owned services.
    MeetingStore& store() noexcept { return *store_; }
    const MeetingStore& store() const noexcept { return *store_; }
    CalendarAccess& calendar() noexcept { return *calendar_; }
    // For work off the main thread that may outlast the state (a calendar request waits on the
    // desktop's data server): it keeps the calendars alive until it ends.
    std::shared_ptr<CalendarAccess> sharedCalendar() const noexcept { return calendar_; }
    CallDetector& detector() noexcept { return *detector_; }
    OwnedService& scripts() noexcept { return *scripts_; }
    OwnedService& prompter() noexcept { return *prompter_; }
    Webhooks& integrations() noexcept { return *integrations_; }
    NoiseControl& noise() noexcept { return *noise_; }
    RecorderControl& recorder() noexcept { return *recorder_; }

    // Published state.
    const std::optional<UUID>& recordingID() const noexcept { return recordingID_; }
    const std::map<UUID, std::string>& busy() const noexcept { return busy_; }
    const std::optional<std::string>& lastError() const noexcept { return lastError_; }
    void setLastError(std::optional<std::string> text);
    const std::optional<UUID>& selection() const noexcept { return selection_; }
    void setSelection(std::optional<UUID> id);
    bool standby() const noexcept { return standby_; }
    const std::optional<std::string>& filming() const noexcept { return filming_; }

    // Plain state.
    bool recordingWasAutomatic() const noexcept { return recordingWasAutomatic_; }
    // Set by the menu bar's record command: whether a call is detected now.
    void setRecordingWasAutomatic(bool value) noexcept { recordingWasAutomatic_ = value; }
    const std::optional<Date>& joinedAt() const noexcept { return joinedAt_; }
    const std::optional<DetectedCall>& recordingCall() const noexcept { return recordingCall_; }
    bool isSetUp() const noexcept { return setUpDone_; }

    // The meeting being recorded, as the store lists it.
    std::optional<Meeting> recordingMeeting() const;

    // Called after every change of a published property.
    void observe(std::function<void(Property)> didChange);

    // At most one busy text per meeting.
    void setBusy(const UUID& id, std::string text);
    void clearBusy(const UUID& id);

    // Start-up, run once.
    void setUp();
    void migrateFillerRemoval();
    static void removeFillers(Meeting& meeting);

    // The detector's events.
    void callWarming(const DetectedCall& call, Done done = {});
    void callStarted(const DetectedCall& call, Done done = {});
    void callEnded(std::optional<Date> at, Done done = {});

    // Recording control. Starts, stops and discards run one after another: one requested while
    // another is under way waits for it, then decides on the state it left.
    void startRecording(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done = {});
    // The menu bar's record command.
    void recordNow(CaptureMode mode, std::optional<DetectedCall> call = std::nullopt, Done done = {});
    // The user's stop (the menu bar's command); `done` runs once the whole chain (cleaning,
    // transcription, notes) ended. A call whose recording the user stopped stays unrecorded until
    // the detector reports its end: neither its join nor a second warming starts a new recording.
    void stopRecording(std::optional<Date> at = std::nullopt, Done done = {});
    void discardWaitingScreenRecording(Done done = {});
    void setFilming(CaptureMode mode, Done done = {});
    // The menu bar's "Stop filming (keep recording audio)".
    void stopFilming(Done done = {});
    // The recorder's stream-error handler; may be called from any thread.
    void recorderStreamFailed(const platform::Error& error);

    // The pipeline steps.
    void transcribe(const UUID& id, bool thenWriteNotes, Done done = {});
    void writeNotes(const UUID& id, OutputLanguage language, Done done = {});
    void translate(const UUID& id, OutputLanguage language, Done done = {});
    void failMeeting(const UUID& id, const std::string& error, MeetingStatus status);
    void deliver(WebhookEvent event, const UUID& id);
    // One event to one integration, whether or not it is enabled or subscribed to the event.
    void deliverToIntegration(const UUID& id, WebhookEvent event, const Integration& integration);
    void reportTranslationProgress(const UUID& id, OutputLanguage language, double fraction);
    void deleteMeeting(const UUID& id);

    // The call's browser-tab title when it can serve as a meeting title.
    static std::optional<std::string> usableTabTitle(const std::optional<DetectedCall>& call);

    // The texts the user sees.
    // (Here the others are heard through the sound server's monitor of the output, which needs no
    // permission: the text says what to set up instead of naming a settings pane this desktop lacks.)
    static constexpr std::string_view micOnlyText =
        "Only your microphone is being recorded. To capture everyone, make sure the sound server (PulseAudio "
        "or PipeWire) runs with an output device whose sound Ostrel can record: pactl list short sources";
    static constexpr std::string_view recordingBody = "Ostrel is recording this call. Stop it from the tray icon.";
    static constexpr std::string_view noSpeechText = "No speech was detected in this recording.";
    static constexpr std::string_view notesReadyBody = "Open the Ostrel library to read them.";
    static constexpr std::string_view noFilmTargetText = "Ostrel could not find a window to film.";

private:
    void changed(Property property);
    platform::MainRunLoop& loop() const;
    void post(std::function<void()> job);
    template <class Work, class Then>
    void inBackground(Work work, Then then);
    void serialise(std::function<void(Done release)> op);
    void runNextControl();
    void doStart(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done);
    void startWithInvite(std::optional<DetectedCall> call, CaptureMode mode, bool joined, Done done,
                         std::chrono::steady_clock::time_point requested, Date startedAt,
                         std::optional<MeetingInvite> invite);
    void doStop(std::optional<Date> at, Done released, Done done);
    void doDiscard(Done done);
    std::optional<Meeting> lookUp(const UUID& id) const;
    std::filesystem::path folder(const UUID& id) const;
    Date now() const;
    void registerRelayWithInvite();
    // Writes what a step made of a meeting. One that could not be written shows until the next
    // start only, so the user is told.
    void keepResult(const UUID& id, const std::function<void(Meeting&)>& change);
    void finishStop(const UUID& id, std::optional<Date> keepFrom, RecordingResult result, MicMode micMode, Done done);

    AppServices services_;
    std::shared_ptr<AppState*> alive_;
    std::unique_ptr<MeetingStore> store_;
    std::shared_ptr<CalendarAccess> calendar_;
    std::shared_ptr<CallDetector> detector_;
    std::shared_ptr<OwnedService> scripts_;
    std::shared_ptr<OwnedService> prompter_;
    std::shared_ptr<Webhooks> integrations_;
    std::shared_ptr<NoiseControl> noise_;
    std::shared_ptr<RecorderControl> recorder_;

    std::optional<UUID> recordingID_;
    std::map<UUID, std::string> busy_;
    std::optional<std::string> lastError_;
    std::optional<UUID> selection_;
    bool recordingWasAutomatic_ = false;
    bool standby_ = false;
    std::optional<Date> joinedAt_;
    std::optional<std::string> filming_;
    std::optional<DetectedCall> recordingCall_;
    // The user stopped the recording of the call in progress; cleared when that call ends.
    bool callStoppedByUser_ = false;
    bool setUpDone_ = false;

    bool controlBusy_ = false;
    std::deque<std::function<void(Done)>> controlQueue_;

    // The threads of the default background; the last member, so that it joins them first.
    class Jobs;
    std::unique_ptr<Jobs> jobs_;
    std::vector<std::function<void(Property)>> observers_;
};

}  // namespace ostrel
