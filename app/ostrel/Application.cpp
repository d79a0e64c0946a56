#include "app/ostrel/Application.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/core/keychain/Keychain.h"
#include "app/core/library/LibraryOperations.h"
#include "app/core/menubar/MenuBarModel.h"
#include "app/core/preferences/Permissions.h"
#include "app/core/state/StandardServices.h"
#include "app/core/teleprompter/PrompterController.h"
#include "app/core/teleprompter/ScriptStore.h"
#include "app/core/voice/DriverInstaller.h"
#include "app/ui/library/LibraryView.h"
#include "app/ui/settings/SettingsWindow.h"
#include "app/ui/shell/TrayShell.h"
#include "app/ui/shell/WindowRegistry.h"
#include "app/ui/teleprompter/Teleprompter.h"
#include "app/ui/welcome/WelcomeWindow.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkeys/HotKeys.h"

namespace ostrel::ui {
namespace {

// The desktop's file manager with the folder selected; its parent opened where none answers.
void showInFileManager(const std::filesystem::path& folder) {
    QString url = QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString();
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{url} << QString();
    if (QDBusConnection::sessionBus().isConnected() &&
        QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() != QDBusMessage::ErrorMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.parent_path().string())));
}

// The scripts and the prompter as the state keeps them, for the scripts window.
struct OwnedScripts final : OwnedService {
    ScriptStore store;
};

struct OwnedPrompter final : OwnedService {
    std::unique_ptr<PrompterPlatform> desktop = makePrompterPlatform();
    PrompterController controller{
        *desktop, std::make_unique<::platform::hotkeys::HotKeys>(::platform::hotkeys::makeDesktopBackend(),
                                                                 mainThreadPoster())};
};

// The plug-in's state for the settings and the first run: the devices and the cleaning as the
// state's noise controller sees them (nothing runs without one), the installation on disk.
class ControllerVoice final : public VoiceServices {
public:
    explicit ControllerVoice(const NoiseController* controller) : controller_(controller) {}
    bool driverLoaded() const override { return controller_ && controller_->driverLoaded(); }
    bool cleaning() const override { return controller_ && controller_->cleaning(); }
    std::optional<std::string> lastError() const override {
        return controller_ ? controller_->lastError() : std::nullopt;
    }
    bool driverInstalled() const override {
        std::error_code ec;
        return std::filesystem::exists(DriverInstaller::installedURL(), ec);
    }
    bool needsUpdate() const override { return DriverInstaller::needsUpdate(); }
    std::optional<std::string> install() override { return run(DriverInstaller::install); }
    std::optional<std::string> uninstall() override { return run(DriverInstaller::uninstall); }

private:
    static std::optional<std::string> run(void (*step)()) {
        try {
            step();
            return std::nullopt;
        } catch (const InstallError& e) {
            return e.message;
        }
    }
    const NoiseController* controller_;
};

// What the menu bar shows of the detector.
struct DetectorView {
    std::optional<DetectedCall> call;
    std::optional<std::string> blockedBrowser;
    bool operator==(const DetectorView&) const = default;
};

}  // namespace

void driveMainRunLoopFromQt() {
    auto& loop = platform::MainRunLoop::main();
    loop.runUntilIdle();  // binds the loop to this, the Qt main thread
    loop.setWakeHandler([] {
        QMetaObject::invokeMethod(qApp, [] { platform::MainRunLoop::main().runUntilIdle(); }, Qt::QueuedConnection);
    });
}

Application::Application(AppServices services, QObject* parent) : QObject(parent) {
    driveMainRunLoopFromQt();
    // Delayed jobs are woken when posted, not when due: look for them now and then.
    loopTimer_ = new QTimer(this);
    loopTimer_->setInterval(50);
    connect(loopTimer_, &QTimer::timeout, this, [] { platform::MainRunLoop::main().runUntilIdle(); });
    loopTimer_->start();

    if (!services.makeScripts) services.makeScripts = [] { return std::make_unique<OwnedScripts>(); };
    if (!services.makePrompter) services.makePrompter = [] { return std::make_unique<OwnedPrompter>(); };
    state_ = std::make_unique<AppState>(std::move(services));
    installWindowRoles();
    windows_ = std::make_unique<WindowRegistry>();

    AppState& s = *state_;
    auto* scripts = dynamic_cast<OwnedScripts*>(&s.scripts());
    auto* prompter = dynamic_cast<OwnedPrompter*>(&s.prompter());
    auto* noise = dynamic_cast<NoiseControllerControl*>(&s.noise());
    auto* detector = dynamic_cast<OwnedDetector*>(&s.detector());
    std::shared_ptr<PermissionProbes> probes = systemPermissionProbes();

    MenuBarOperations ops;
    ops.activeCall = [&s] { return s.detector().activeCall(); };
    ops.isRecording = [&s] { return s.recordingID().has_value(); };
    ops.setRecordingWasAutomatic = [&s](bool automatic) { s.setRecordingWasAutomatic(automatic); };
    ops.recordNow = [&s](CaptureMode mode, std::optional<DetectedCall> call) { s.recordNow(mode, std::move(call)); };
    ops.stopRecording = [this, &s](std::function<void()> saved) {
        auto id = s.recordingID();
        s.stopRecording();
        if (!id) return saved();
        // Saved once the recorder has stopped and the meeting holds what it recorded (after the
        // microphone's clean-up); the transcription that follows is not waited for.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, &s, id, saved] {
            if (s.recordingID() == id) return;
            for (const auto& m : s.store().meetings())
                if (m.id == *id && m.status == MeetingStatus::recording) return;
            poll->stop();
            poll->deleteLater();
            saved();
        });
        poll->start(50);
    };
    ops.setFilming = [&s](CaptureMode mode) { s.setFilming(mode); };
    ops.stopFilming = [&s] { s.stopFilming(); };
    ops.setAutoRecord = [](bool on) { platform::defaults::UserDefaults::standard()->set("autoRecord", on); };
    ops.setMicMode = [](std::string_view raw) {
        platform::defaults::UserDefaults::standard()->set("micMode", std::string(raw));
    };
    ops.setSelection = [&s](UUID id) { s.setSelection(id); };
    ops.clearLastError = [&s] { s.setLastError(std::nullopt); };
    if (scripts && prompter) {
        ops.startScript = [scripts, prompter](std::size_t index) {
            if (index < scripts->store.scripts().size()) prompter->controller.start(scripts->store.scripts()[index]);
        };
        ops.closePrompter = [prompter] { prompter->controller.close(); };
    }
    // The application comes forward with its windows; the one opened next is raised above them.
    ops.bringForward = [this] { windows_->bringForward(); };
    ops.openWindow = [this](std::string_view id) { windows_->open(QString::fromUtf8(id.data(), id.size())); };
    ops.openSettings = [this] { windows_->open("settings"); };
    // The hint names a browser whose open tabs could not be read; this desktop has no settings
    // pane that grants one application access to another's, so the button has nothing to open.
    ops.openAutomationSettings = [] {};
    ops.terminate = [] { QApplication::quit(); };
    controller_ = std::make_unique<MenuBarController>(std::move(ops));

    auto inputs = [&s, scripts, prompter, noise, detector, probes] {
        MenuBarInputs in;
        in.meetings = &s.store().meetings();
        in.recordingID = s.recordingID();
        in.standby = s.standby();
        in.filming = s.filming();
        in.busy = s.busy();
        in.lastError = s.lastError();
        in.activeCall = s.detector().activeCall();
        if (detector) in.blockedBrowser = detector->detector().blockedBrowser();
        if (scripts)
            for (const auto& script : scripts->store.scripts()) in.scriptTitles.push_back(script.title);
        in.prompterShown = prompter && prompter->controller.panel();
        in.cleaning = noise && noise->controller().cleaning();
        in.missingPermissions = missingPermissions(*probes);
        auto defaults = platform::defaults::UserDefaults::standard();
        in.autoRecord = defaults->boolean("autoRecord");
        in.micMode = defaults->string("micMode");
        in.now = std::chrono::system_clock::now();
        return in;
    };
    tray_ = std::make_unique<TrayShell>(inputs, *controller_);

    windows_->registerWindow("library", [this, &s] {
        LibraryOperations lib;
        lib.meetings = [&s]() -> const std::vector<Meeting>& { return s.store().meetings(); };
        lib.root = [&s] { return s.store().root(); };
        lib.selection = [&s] { return s.selection(); };
        lib.setSelection = [&s](std::optional<UUID> id) { s.setSelection(id); };
        lib.busy = [&s] { return s.busy(); };
        lib.recordingID = [&s] { return s.recordingID(); };
        lib.deleteMeeting = [&s](const UUID& id) { s.deleteMeeting(id); };
        lib.commitTitle = [&s](const UUID& id, const std::string& title) {
            s.store().update(id, [&title](Meeting& m) { m.title = title; });
        };
        lib.transcribe = [&s](const UUID& id, bool notes) { s.transcribe(id, notes); };
        lib.writeNotes = [&s](const UUID& id, OutputLanguage language) { s.writeNotes(id, language); };
        lib.openSettings = [this] { windows_->open("settings"); };
        lib.showInFileManager = showInFileManager;
        lib.store = [&s]() -> MeetingStore& { return s.store(); };
        lib.translate = [&s](const UUID& id, OutputLanguage language) { s.translate(id, language); };
        lib.integrations = [&s] { return s.integrations().integrations(); };
        lib.deliverToIntegration = [&s](const UUID& id, WebhookEvent event, const Integration& integration) {
            s.deliverToIntegration(id, event, integration);
        };
        return new LibraryView(std::move(lib));
    });

    if (scripts && prompter)
        windows_->registerWindow("scripts", [scripts, prompter] {
            return createScriptsWindow(scripts->store, prompter->controller);
        });

    auto voice = std::make_shared<ControllerVoice>(noise ? &noise->controller() : nullptr);
    auto* calendar = dynamic_cast<CalendarServiceAccess*>(&s.calendar());
    auto calendarAuthorised = [calendar] { return calendar && calendar->service().authorised(); };
    // The buttons' requests run on threads of their own and can end after the program has quit.
    auto requestCalendarAccess = [calendar = s.sharedCalendar()] { calendar->requestAccess(); };
    auto* webhooks = dynamic_cast<IntegrationWebhooks*>(&s.integrations());
    windows_->registerWindow("settings", [=] {
        SettingsWindowServices services;
        services.general.calendarAuthorised = calendarAuthorised;
        services.general.requestCalendarAccess = requestCalendarAccess;
        services.voice = voice;
        services.integrations = webhooks ? &webhooks->store() : nullptr;
        return createSettingsWindow(std::move(services));
    });
    windows_->registerWindow("welcome", [=, this] {
        WelcomeWindowServices services;
        services.welcome.probes = systemPermissionProbes();
        services.welcome.voice = voice;
        services.welcome.loginItem = GeneralServices::standard().loginItem;
        services.welcome.calendarAuthorised = calendarAuthorised;
        services.welcome.accountReady = [] {
            auto stored = [](std::string_view account) { return !readKeychainItem(account).value_or("").empty(); };
            return StandardRelay().hasDeviceToken() || stored("anthropic-api-key") || stored("openai-api-key");
        };
        services.requestCalendarAccess = requestCalendarAccess;
        services.openSettings = [this] { windows_->open("settings"); };
        services.openKeySettings = [this] {
            if (auto* settings = windows_->open("settings")) showKeyFields(settings);
        };
        return createWelcomeWindow(std::move(services));
    });

    s.observe([this](AppState::Property) { scheduleRefresh(); });
    // A setting or an integration changed in another window (the settings, the first run) shows at
    // once in the tray and the library. A change can come from any thread.
    auto changed = [this] { QMetaObject::invokeMethod(this, [this] { scheduleRefresh(); }, Qt::QueuedConnection); };
    settingsChanged_ = platform::defaults::UserDefaults::standard()->observe(changed);
    if (webhooks) webhooks->store().observe(changed);
    s.store().observe([this] { scheduleRefresh(); });
    // The menu bar's other inputs, each redrawn when its service tells of a change. The detector
    // and the noise controller publish at every tick: only a changed value redraws.
    if (scripts) scripts->store.observe([this] { scheduleRefresh(); });
    // The prompter tells of every frame while it scrolls: only its showing or not redraws.
    if (prompter)
        prompter->controller.observe([this, prompter, was = std::make_shared<bool>(false)] {
            const bool now = prompter->controller.panel() != nullptr;
            if (now == *was) return;
            *was = now;
            scheduleRefresh();
        });
    if (noise)
        noise->controller().observe([this, noise, was = std::make_shared<bool>(noise->controller().cleaning())] {
            const bool now = noise->controller().cleaning();
            if (now == *was) return;
            *was = now;
            scheduleRefresh();
        });
    if (detector)
        detector->detector().observe([this, detector, was = std::make_shared<DetectorView>()] {
            const auto& d = detector->detector();
            DetectorView now{d.activeCall(), d.blockedBrowser()};
            if (now == *was) return;
            *was = std::move(now);
            scheduleRefresh();
        });

    if (!platform::defaults::UserDefaults::standard()->boolean("onboarded")) windows_->open("welcome");
}

Application::~Application() {
    settingsChanged_.reset();
    tray_.reset();
    windows_.reset();
    state_.reset();
    // Work that ends after the Qt loop is gone stays queued instead of waking it.
    platform::MainRunLoop::main().setWakeHandler(nullptr);
}

LibraryView* Application::library() const { return qobject_cast<LibraryView*>(windows_->window("library")); }

void Application::quit() { controller_->quit(); }

void Application::reopen() {
    if (!windows_->bringForward()) windows_->open("library");
}

void Application::scheduleRefresh() {
    // The store tells before it changes: draw once the change is made, once per burst.
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void Application::refresh() {
    tray_->refresh();
    if (auto* l = library()) l->refresh();
}

}  // namespace ostrel::ui
