#include "app/core/state/StandardServices.h"

#include "app/core/ai/AIPrompts.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/capture/SoundServerCapture.h"
#include "app/core/install/InstallLocation.h"
#include "app/core/keychain/Keychain.h"
#include "app/core/notifications/Notifier.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/voice/MicCleaning.h"
#include "platform/concurrency/MainRunLoop.h"

namespace ostrel {

CalendarServiceAccess::CalendarServiceAccess(std::unique_ptr<CalendarService> service) : service_(std::move(service)) {}

void CalendarServiceAccess::requestAccess() { service_->requestAccess(); }

std::optional<MeetingInvite> CalendarServiceAccess::findInvite(std::optional<Platform> platform, Date now) {
    return service_->findInvite(platform, now);
}

IntegrationWebhooks::IntegrationWebhooks(std::unique_ptr<IntegrationStore> store) : store_(std::move(store)) {}

std::vector<Integration> IntegrationWebhooks::integrations() const { return store_->integrations(); }

Delivery IntegrationWebhooks::deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration) {
    return store_->deliver(event, meeting, integration);
}

void NotifierNotifications::post(const std::string& title, const std::string& body, const std::string& identifier) {
    Notifier::shared().post(title, body, identifier);
}

PipelineServices::Transcript StandardPipeline::transcribe(const std::optional<std::filesystem::path>& systemTrack,
                                                          double systemOffset,
                                                          const std::optional<std::filesystem::path>& micTrack,
                                                          double micOffset, TranscriptLanguage language,
                                                          const std::string& myName, bool room) {
    Transcriber transcriber;
    transcriber.model = "scribe_v2";
    auto output = transcriber.transcribe(systemTrack, systemOffset, micTrack, micOffset, language, myName, room);
    return {std::move(output.segments), std::move(output.language)};
}

std::string StandardPipeline::writeMeetingNotes(const Meeting& meeting, OutputLanguage language) {
    return ostrel::writeMeetingNotes(meeting, language);
}

std::vector<std::string> StandardPipeline::translateTranscript(const std::vector<TranscriptSegment>& segments,
                                                               OutputLanguage language,
                                                               const std::function<void(double)>& progress) {
    return ostrel::translateTranscript(segments, language, progress);
}

bool StandardRelay::hasDeviceToken() { return readKeychainItem(RelayConnection::tokenAccount).has_value(); }

std::optional<std::string> StandardRelay::appInvite() { return RelayConnection::defaultInvite(); }

void StandardRelay::registerInvite(const std::string& invite) { RelayAccount::registerInvite(invite); }

SoundServerRecorder::SoundServerRecorder(std::shared_ptr<platform::audio::SoundServer> server)
    : server_(std::move(server)) {}

RecorderStart SoundServerRecorder::start(const std::filesystem::path& folder, const std::optional<CaptureTarget>&) {
    startRecording(recorder_, folder, *server_);
    return {recorder_.micOnly(), recorder_.isFilming()};
}

void SoundServerRecorder::startFilming(const CaptureTarget&) {
    throw platform::Error("Ostrel.AppState", 3, "Filming is not available on this system.");
}

void SoundServerRecorder::stopFilming() { recorder_.stopFilming(); }

RecordingResult SoundServerRecorder::stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) {
    return recorder_.stop(keepFrom, cutAt);
}

bool SoundServerRecorder::micOnly() const { return recorder_.micOnly(); }

void SoundServerRecorder::setStreamErrorHandler(std::function<void(const platform::Error&)> handler) {
    recorder_.onStreamError = std::move(handler);
}

NoiseControllerControl::NoiseControllerControl(std::shared_ptr<platform::audio::SoundServer> server)
    : server_(std::move(server)), controller_(*server_) {}

void NoiseControllerControl::start() { controller_.start(); }

void NoiseControllerControl::switchDefaultInputToVirtual() { controller_.switchDefaultInputToVirtual(); }

bool NoiseControllerControl::switchedDefault() const { return controller_.switchedDefault(); }

void NoiseControllerControl::setSwitchedDefault(bool value) { controller_.setSwitchedDefault(value); }

std::optional<std::string> NoiseControllerControl::physicalInputDevice() { return controller_.physicalInputDevice(); }

void NoiseControllerControl::setDefaultInput(const std::string& device) { controller_.setDefaultInput(device); }

void VoiceMicCleaner::cleanMicRecording(const std::filesystem::path& file, MicMode mode) {
    ostrel::cleanMicRecording(file, mode);
}

bool InstallLocationInstaller::moveToApplicationsIfNeeded(std::function<void()> completion) {
    return install::moveToApplicationsIfNeeded(install::Environment::standard(), completion);
}

void InstallLocationInstaller::removeOldCopies() { install::removeOldCopies(install::Environment::standard()); }

OwnedDetector::OwnedDetector(std::unique_ptr<MeetingDetector> detector, std::shared_ptr<void> dependencies,
                             platform::MainRunLoop* loop)
    : dependencies_(std::move(dependencies)), detector_(std::move(detector)),
      loop_(loop ? loop : &platform::MainRunLoop::main()) {}

// The detector goes before what it was built on.
OwnedDetector::~OwnedDetector() { detector_.reset(); }

void OwnedDetector::setCallbacks(CallHandler warming, CallHandler started, EndHandler ended) {
    detector_->onCallWarming = std::move(warming);
    detector_->onCallStarted = std::move(started);
    detector_->onCallEnded = std::move(ended);
}

void OwnedDetector::start() { detector_->start(*loop_); }

std::optional<DetectedCall> OwnedDetector::activeCall() const { return detector_->activeCall(); }

AppServices standardServices(std::shared_ptr<platform::audio::SoundServer> server) {
    AppServices services;
    services.makeCalendar = [] { return std::make_unique<CalendarServiceAccess>(std::make_unique<CalendarService>()); };
    services.makeIntegrations = [] {
        return std::make_unique<IntegrationWebhooks>(std::make_unique<IntegrationStore>());
    };
    services.makeRecorder = [server] { return std::make_unique<SoundServerRecorder>(server); };
    services.makeNoise = [server] { return std::make_unique<NoiseControllerControl>(server); };
    services.micCleaner = std::make_shared<VoiceMicCleaner>();
    services.installer = std::make_shared<InstallLocationInstaller>();
    services.notifier = std::make_shared<NotifierNotifications>();
    services.pipeline = std::make_shared<StandardPipeline>();
    services.relay = std::make_shared<StandardRelay>();
    return services;
}

}  // namespace ostrel
