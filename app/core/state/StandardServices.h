#pragma once
// The application's own services behind the state's interfaces: the calendar, the webhook
// integrations, the notifier, transcription and the AI client, the relay registration, the
// recorder on the sound server, live and offline voice cleaning, the installer and the call
// detector. The scripts and the prompter need the desktop: the application makes them.

#include <memory>

#include "app/core/calendar/CalendarService.h"
#include "app/core/detection/MeetingDetector.h"
#include "app/core/integrations/IntegrationStore.h"
#include "app/core/recording/Recorder.h"
#include "app/core/state/AppState.h"
#include "app/core/voice/NoiseController.h"
#include "platform/audio/SoundServer.h"
#include "platform/screen/Screen.h"

namespace ostrel {

class CalendarServiceAccess final : public CalendarAccess {
public:
    explicit CalendarServiceAccess(std::unique_ptr<CalendarService> service);
    void requestAccess() override;
    std::optional<MeetingInvite> findInvite(std::optional<Platform> platform, Date now) override;
    CalendarService& service() noexcept { return *service_; }

private:
    std::unique_ptr<CalendarService> service_;
};

class IntegrationWebhooks final : public Webhooks {
public:
    explicit IntegrationWebhooks(std::unique_ptr<IntegrationStore> store);
    std::vector<Integration> integrations() const override;
    Delivery deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration) override;
    IntegrationStore& store() noexcept { return *store_; }

private:
    std::unique_ptr<IntegrationStore> store_;
};

class NotifierNotifications final : public Notifications {
public:
    void post(const std::string& title, const std::string& body, const std::string& identifier) override;
};

// Transcription as the settings choose it ("scribe_v2" for the cloud), notes and translation from
// the current AI provider.
class StandardPipeline final : public PipelineServices {
public:
    Transcript transcribe(const std::optional<std::filesystem::path>& systemTrack, double systemOffset,
                          const std::optional<std::filesystem::path>& micTrack, double micOffset,
                          TranscriptLanguage language, const std::string& myName, bool room) override;
    std::string writeMeetingNotes(const Meeting& meeting, OutputLanguage language) override;
    std::vector<std::string> translateTranscript(const std::vector<TranscriptSegment>& segments, OutputLanguage language,
                                                 const std::function<void(double)>& progress) override;
};

class StandardRelay final : public RelayRegistration {
public:
    bool hasDeviceToken() override;
    std::optional<std::string> appInvite() override;
    void registerInvite(const std::string& invite) override;
};

// The recorder fed by the sound server: system audio and microphone, or the microphone alone,
// filming on `screen`; without a screen a start with a target records audio only.
class SoundServerRecorder final : public RecorderControl {
public:
    explicit SoundServerRecorder(std::shared_ptr<platform::audio::SoundServer> server,
                                 std::shared_ptr<platform::screen::Screen> screen = nullptr);
    RecorderStart start(const std::filesystem::path& folder, const std::optional<CaptureTarget>& target) override;
    void startFilming(const CaptureTarget& target) override;
    void stopFilming() override;
    RecordingResult stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) override;
    bool micOnly() const override;
    void setStreamErrorHandler(std::function<void(const platform::Error&)> handler) override;
    Recorder& recorder() noexcept { return recorder_; }

private:
    // The picker's choice on what the screen shows now.
    platform::screen::ContentFilter contentFilter(const CaptureTarget& target);

    std::shared_ptr<platform::audio::SoundServer> server_;
    std::shared_ptr<platform::screen::Screen> screen_;
    Recorder recorder_;
};

// What to film, chosen over the screen's window list: the front window not of this process is
// taken as the frontmost application.
std::shared_ptr<CaptureTargetPicker> screenTargetPicker(std::shared_ptr<platform::screen::Screen> screen);

// The live voice cleaning on the sound server.
class NoiseControllerControl final : public NoiseControl {
public:
    explicit NoiseControllerControl(std::shared_ptr<platform::audio::SoundServer> server);
    void start() override;
    void switchDefaultInputToVirtual() override;
    bool switchedDefault() const override;
    void setSwitchedDefault(bool value) override;
    std::optional<std::string> physicalInputDevice() override;
    void setDefaultInput(const std::string& device) override;
    NoiseController& controller() noexcept { return controller_; }

private:
    std::shared_ptr<platform::audio::SoundServer> server_;
    NoiseController controller_;
};

class VoiceMicCleaner final : public MicCleaner {
public:
    void cleanMicRecording(const std::filesystem::path& file, MicMode mode) override;
};

// The move of a portable build into the applications folder and the clean-up of former copies.
class InstallLocationInstaller final : public Installer {
public:
    bool moveToApplicationsIfNeeded(std::function<void()> completion) override;
    void removeOldCopies() override;
};

// The call detector with whatever it was built on, kept alive beside it.
class OwnedDetector final : public CallDetector {
public:
    OwnedDetector(std::unique_ptr<MeetingDetector> detector, std::shared_ptr<void> dependencies,
                  platform::MainRunLoop* loop = nullptr);
    ~OwnedDetector() override;
    void setCallbacks(CallHandler warming, CallHandler started, EndHandler ended) override;
    void start() override;
    std::optional<DetectedCall> activeCall() const override;
    MeetingDetector& detector() noexcept { return *detector_; }

private:
    std::shared_ptr<void> dependencies_;
    std::unique_ptr<MeetingDetector> detector_;
    platform::MainRunLoop* loop_;
};

// The call detector: microphone users on `server`, browser tabs from the browsers' session files,
// join checks over the desktop's accessibility bus; it ticks on `loop` (none: the main loop).
// Without the bus or the files it runs on what is there: join checks see nothing, and a browser
// whose tabs cannot be read gives a call of platform "other".
std::unique_ptr<CallDetector> makeDetector(std::shared_ptr<platform::audio::SoundServer> server,
                                           platform::MainRunLoop* loop = nullptr);

// Every landed service wired: the recorder and the call detector on `server` (the detector on the
// main loop), filming on the X display when there is one.
AppServices standardServices(std::shared_ptr<platform::audio::SoundServer> server);

}  // namespace ostrel
