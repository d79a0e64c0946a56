/*
 * Connects the interfaces the application state works through to the real calendar, webhooks,
 * pipeline, recorder, noise control, detector and installer. standardServices() builds the set:
 * factories for the services the state owns, which share one sound server where they need it, and
 * ready objects for the rest. Many adapters only forward; the others translate between
 * descriptions or keep alive what their object refers to. Filming passes through here twice: the
 * picker's fetch describes the screen for the choice, and the recorder later turns the chosen
 * FilmFilter back into a screen filter against a new listing.
 */
#include "app/core/state/StandardServices.h"

#include "app/core/ai/AIPrompts.h"
#include "app/core/ai/RelayAccount.h"
#include "app/core/capture/SoundServerCapture.h"
#include "app/core/detection/CallTables.h"
#include "app/core/detection/JoinCheck.h"
#include "app/core/detection/JoinChecker.h"
#include "app/core/detection/TabReader.h"
#include "app/core/install/InstallLocation.h"
#include "app/core/keychain/Keychain.h"
#include "app/core/notifications/Notifier.h"
#include "app/core/state/CaptureTargetChoice.h"
#include "app/core/transcription/Transcriber.h"
#include "app/core/voice/MicCleaning.h"
#include "platform/accessibility/AccessibilityTree.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/core/ProcessStop.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

// The identifier the call detector names an application by: that of the call application or
// browser whose identities hold the window's lower-case class name, else the name itself.
std::string applicationIdentifier(const std::string& className) {
    std::string identity = className;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes outside ASCII can have as plain char.
    std::transform(identity.begin(), identity.end(), identity.begin(), [](unsigned char c) { return std::tolower(c); });
    // Call applications are searched before browsers, so a class name that fits both tables gets
    // the call application's identifier. Rows without Linux identities are skipped. A name found
    // in neither table comes back in lower case: "Foo" gives "foo".
    for (const auto& row : callAppTable())
        if (!row.linuxIdentities.empty() && row.matches(identity)) return std::string(row.appBundleID);
    for (const auto& row : browserTable())
        if (!row.linuxIdentities.empty() && row.matches(identity)) return std::string(row.bundleID);
    return identity;
}

ShareableContent describe(const platform::screen::ShareableContent& content) {
    ShareableContent out;
    for (const auto& w : content.windows) {
        // The layer is 0 for every window, so the film choice's layer test lets all of them
        // through and only size, owner and title decide.
        ShareableWindow window{static_cast<std::uint32_t>(w.windowID), std::nullopt, std::nullopt, 0, w.frame.width,
                               w.frame.height};
        // A window without a process ID keeps no owner, so it can count neither as frontmost nor
        // as one of this process's windows.
        if (w.processID)
            window.owner = ShareableApplication{*w.processID, applicationIdentifier(w.applicationName), w.applicationName};
        // An empty title becomes none, the form in which the choice expects a missing title.
        if (!w.title.empty()) window.title = w.title;
        out.windows.push_back(std::move(window));
    }
    for (const auto& d : content.displays) out.displays.push_back({d.displayID, d.frame.width, d.frame.height});
    for (const auto& a : content.applications)
        out.applications.push_back({a.processID, applicationIdentifier(a.applicationName), a.applicationName});
    return out;
}

}  // namespace

CalendarServiceAccess::CalendarServiceAccess(std::unique_ptr<CalendarService> service) : service_(std::move(service)) {}

void CalendarServiceAccess::requestAccess() { service_->requestAccess(); }

std::optional<MeetingInvite> CalendarServiceAccess::findInvite(std::optional<Platform> platform, Date now) {
    return service_->findInvite(platform, now);
}

IntegrationWebhooks::IntegrationWebhooks(std::unique_ptr<IntegrationStore> store) : store_(std::move(store)) {}

std::vector<Integration> IntegrationWebhooks::integrations() const { return store_->integrations(); }

Delivery IntegrationWebhooks::deliver(WebhookEvent event, const Meeting& meeting, const Integration& integration) {
    // The process's stop token goes along so that a delivery under way can learn that the process
    // is stopping. The pipeline steps and the relay registration below pass it for the same
    // reason.
    return store_->deliver(event, meeting, integration, platform::processStopToken());
}

void NotifierNotifications::post(const std::string& title, const std::string& body, const std::string& identifier) {
    Notifier::shared().post(title, body, identifier);
}

PipelineServices::Transcript StandardPipeline::transcribe(const std::optional<std::filesystem::path>& systemTrack,
                                                          double systemOffset,
                                                          const std::optional<std::filesystem::path>& micTrack,
                                                          double micOffset, TranscriptLanguage language,
                                                          const std::string& myName, bool room) {
    // A new transcriber for each call, so no setting carries over from one meeting to the next.
    Transcriber transcriber;
    transcriber.model = "scribe_v2";
    auto output = transcriber.transcribe(systemTrack, systemOffset, micTrack, micOffset, language, myName, room,
                                         platform::processStopToken());
    return {std::move(output.segments), std::move(output.language)};
}

std::string StandardPipeline::writeMeetingNotes(const Meeting& meeting, OutputLanguage language) {
    // The qualification is needed: inside this member the plain name would find the member itself,
    // which hides the free function of the same name.
    return ostrel::writeMeetingNotes(meeting, language, platform::processStopToken());
}

std::vector<std::string> StandardPipeline::translateTranscript(const std::vector<TranscriptSegment>& segments,
                                                               OutputLanguage language,
                                                               const std::function<void(double)>& progress) {
    return ostrel::translateTranscript(segments, language, progress, platform::processStopToken());
}

// Only the presence of the token is reported; its value is dropped here.
bool StandardRelay::hasDeviceToken() { return readKeychainItem(RelayConnection::tokenAccount).has_value(); }

std::optional<std::string> StandardRelay::appInvite() { return RelayConnection::defaultInvite(); }

void StandardRelay::registerInvite(const std::string& invite) { RelayAccount::registerInvite(invite, platform::processStopToken()); }

SoundServerRecorder::SoundServerRecorder(std::shared_ptr<platform::audio::SoundServer> server,
                                         std::shared_ptr<platform::screen::Screen> screen)
    : server_(std::move(server)), screen_(std::move(screen)) {}

RecorderStart SoundServerRecorder::start(const std::filesystem::path& folder, const std::optional<CaptureTarget>& target) {
    std::optional<platform::screen::ContentFilter> capture;
    // Video is optional at the start: without a screen or a target the filter stays empty and the
    // recording is made from sound alone.
    if (screen_ && target) {
        try {
            // Looking up the target asks the screen for its content, which can throw. The error is
            // caught here so that losing the picture does not cost the sound.
            capture = contentFilter(*target);
        } catch (const platform::Error&) {
            // the screen went away: the recording goes on without video
        }
    }
    if (capture)
        startRecording(recorder_, folder, *server_, screen_.get(), capture);
    else
        startRecording(recorder_, folder, *server_);
    // Read back after the start, so the answer tells what the recorder is doing and not what was
    // asked: filming can be false although a target was given.
    return {recorder_.micOnly(), recorder_.isFilming()};
}

void SoundServerRecorder::startFilming(const CaptureTarget& target) {
    // Unlike start(), which goes on without video, this call has nothing else to do, so a missing
    // screen is an error for the caller. Errors from looking up the target are passed on too.
    if (!screen_) throw platform::Error("Ostrel.AppState", 3, "Filming is not available on this system.");
    recorder_.startFilming(*screen_, contentFilter(target));
}

platform::screen::ContentFilter SoundServerRecorder::contentFilter(const CaptureTarget& target) {
    using platform::screen::ContentFilter;
    // The target carries its filter without a type, and this cast does not check it: a target
    // given to this recorder must hold a FilmFilter, as those made by ContentTargetPicker do.
    const auto* film = static_cast<const FilmFilter*>(target.filter.get());
    ContentFilter filter;
    if (!film) return filter;
    // Listed anew because the target holds only an ID, and windows or displays may have come, gone
    // or changed size since the choice was made.
    const auto content = screen_->shareableContent();
    if (film->kind == FilmFilter::Kind::window) {
        for (const auto& w : content.windows)
            if (w.windowID == film->id) return ContentFilter::window(w);
        filter.style = ContentFilter::Style::window;
        filter.windowID = film->id;  // gone: the start says so
        return filter;
    }
    for (const auto& d : content.displays)
        if (d.displayID == film->id) return ContentFilter::display(d, film->excludedProcessIDs);
    // The display is no longer listed: the filter still names it and keeps the exclusions, so the
    // request is not silently turned into another display.
    filter.displayID = film->id;
    filter.excludedProcessIDs = film->excludedProcessIDs;
    return filter;
}

std::shared_ptr<CaptureTargetPicker> screenTargetPicker(std::shared_ptr<platform::screen::Screen> screen) {
    // The picker asks for the context right after the fetch, on the same thread.
    static thread_local ShareableContent fetched;
    // The listing is kept for the context function as well as returned, so both judge the same
    // moment and the screen is listed once. Being per thread, it is not shared between two picks
    // running on different threads.
    auto fetch = [screen] { return fetched = describe(screen->shareableContent()); };
    auto context = [screen] {
        FilmContext context;
        context.ownProcessID = ::getpid();
        context.mainDisplayID = screen->mainDisplayID();
        // The first listed window that belongs to another process decides which application counts
        // as frontmost. Passing over this process's own windows means that one of them lying in
        // front does not hide the application behind it. For example, with windows of processes
        // 10, 20 and 30 listed in that order and 10 being this process, 20 is taken.
        for (const auto& w : fetched.windows)
            if (w.owner && w.owner->processID != context.ownProcessID) {
                context.frontmost = w.owner;
                break;
            }
        return context;
    };
    return std::make_shared<ContentTargetPicker>(fetch, context);
}

void SoundServerRecorder::stopFilming() { recorder_.stopFilming(); }

RecordingResult SoundServerRecorder::stop(std::optional<Date> keepFrom, std::optional<Date> cutAt) {
    return recorder_.stop(keepFrom, cutAt);
}

bool SoundServerRecorder::micOnly() const { return recorder_.micOnly(); }

void SoundServerRecorder::setStreamErrorHandler(std::function<void(const platform::Error&)> handler) {
    // Replaces the handler set before; the recorder holds a single one.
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
    // Qualified for the same reason as in the pipeline: the plain name would call this member
    // again without end.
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
    // Each handler replaces the one set before, so the three are set together. Set them before
    // start(), or events reported in between would not reach them.
    detector_->onCallWarming = std::move(warming);
    detector_->onCallStarted = std::move(started);
    detector_->onCallEnded = std::move(ended);
}

void OwnedDetector::start() { detector_->start(*loop_); }

std::optional<DetectedCall> OwnedDetector::activeCall() const { return detector_->activeCall(); }

std::unique_ptr<CallDetector> makeDetector(std::shared_ptr<platform::audio::SoundServer> server,
                                           platform::MainRunLoop* loop) {
    platform::MainRunLoop& main = loop ? *loop : platform::MainRunLoop::main();
    // Destroyed in reverse: the readers' workers finish before what they read goes.
    struct Parts {
        std::shared_ptr<platform::audio::SoundServer> server;
        std::unique_ptr<platform::accessibility::AccessibilityTree> tree;
        std::unique_ptr<JoinCheck> check;
        std::unique_ptr<BackgroundJoinChecker> checker;
        std::unique_ptr<TabReader> tabs;
    };
    // Built from the bottom up, since each part takes a reference to an earlier one: the join
    // check reads the tree, and the background checker uses the check. They sit on the heap, so
    // those references stay valid when ownership of the whole moves on.
    auto parts = std::make_shared<Parts>();
    parts->server = std::move(server);
    parts->tree = platform::accessibility::makeAtspiTree();
    parts->check = std::make_unique<JoinCheck>(*parts->tree);
    parts->checker = std::make_unique<BackgroundJoinChecker>(*parts->check, main);
    parts->tabs = std::make_unique<TabReader>(TabReader::sessionFiles(), TabReader::Options{});
    // The detector gets references only and owns none of these, so the parts must outlive it. The
    // server is dereferenced here and must not be null.
    auto detector = std::make_unique<MeetingDetector>(MeetingDetector::Services{*parts->server, *parts->tabs, *parts->checker});
    // The wrapper takes the parts as an untyped shared pointer. That pointer still remembers how
    // to destroy them, so their order of destruction holds.
    return std::make_unique<OwnedDetector>(std::move(detector), std::move(parts), &main);
}

AppServices standardServices(std::shared_ptr<platform::audio::SoundServer> server) {
    // Fields not set below keep their defaults. The scripts and prompter factories are among them,
    // so the state gets services that do nothing in their place.
    AppServices services;
    // Each factory holds its own share of the server, which therefore lives as long as any factory
    // or service that uses it. No loop is passed, so the detector runs on the main one.
    services.makeDetector = [server] { return makeDetector(server); };
    // Created on the main thread: the first answer comes from the request the start makes in the background.
    services.makeCalendar = [] {
        return std::make_unique<CalendarServiceAccess>(
            std::make_unique<CalendarService>(CalendarService::FirstAnswer::fromRequestAccess));
    };
    services.makeIntegrations = [] {
        return std::make_unique<IntegrationWebhooks>(std::make_unique<IntegrationStore>());
    };
    std::shared_ptr<platform::screen::Screen> screen;
    try {
        // Opened once, here, and shared by the recorder and the picker, so an ID chosen by one is
        // looked up on the same screen by the other.
        screen = platform::screen::openX11Screen();
    } catch (const platform::Error&) {
        // no X display: nothing is filmed
    }
    services.makeRecorder = [server, screen] { return std::make_unique<SoundServerRecorder>(server, screen); };
    // Without a screen no picker is set and the recorder holds a null screen: it still records
    // sound, while a request to start filming throws.
    if (screen) services.targets = screenTargetPicker(screen);
    services.makeNoise = [server] { return std::make_unique<NoiseControllerControl>(server); };
    services.micCleaner = std::make_shared<VoiceMicCleaner>();
    services.installer = std::make_shared<InstallLocationInstaller>();
    services.notifier = std::make_shared<NotifierNotifications>();
    services.pipeline = std::make_shared<StandardPipeline>();
    services.relay = std::make_shared<StandardRelay>();
    return services;
}

}  // namespace ostrel
