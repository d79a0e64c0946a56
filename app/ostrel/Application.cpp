#include "app/ostrel/Application.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/core/library/LibraryOperations.h"
#include "app/core/menubar/MenuBarModel.h"
#include "app/ui/library/LibraryView.h"
#include "app/ui/shell/TrayShell.h"
#include "app/ui/shell/WindowRegistry.h"
#include "platform/concurrency/MainRunLoop.h"
#include "platform/defaults/UserDefaults.h"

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

    state_ = std::make_unique<AppState>(std::move(services));
    windows_ = std::make_unique<WindowRegistry>();

    MenuBarOperations ops;
    AppState& s = *state_;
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
    ops.bringForward = [] {};  // the window opened next is raised and activated
    ops.openWindow = [this](std::string_view id) { windows_->open(QString::fromUtf8(id.data(), id.size())); };
    ops.openSettings = [this] { windows_->open("settings"); };
    ops.openAutomationSettings = [] {};
    ops.terminate = [] { QApplication::quit(); };
    controller_ = std::make_unique<MenuBarController>(std::move(ops));

    auto inputs = [&s] {
        MenuBarInputs in;
        in.meetings = &s.store().meetings();
        in.recordingID = s.recordingID();
        in.standby = s.standby();
        in.filming = s.filming();
        in.busy = s.busy();
        in.lastError = s.lastError();
        in.activeCall = s.detector().activeCall();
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

    s.observe([this](AppState::Property) { scheduleRefresh(); });
    s.store().observe([this] { scheduleRefresh(); });

    if (!platform::defaults::UserDefaults::standard()->boolean("onboarded")) windows_->open("welcome");
}

Application::~Application() {
    tray_.reset();
    windows_.reset();
    state_.reset();
    // Work that ends after the Qt loop is gone stays queued instead of waking it.
    platform::MainRunLoop::main().setWakeHandler(nullptr);
}

LibraryView* Application::library() const { return qobject_cast<LibraryView*>(windows_->window("library")); }

void Application::quit() { controller_->quit(); }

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
