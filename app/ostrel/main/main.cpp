// The process entry of Ostrel: a tray application with one application state for the whole run.

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "app/core/settings/Settings.h"
#include "app/core/state/StandardServices.h"
#include "app/ostrel/Application.h"
#include "app/ostrel/SingleInstance.h"
#include "app/ui/shell/MenuBarIcon.h"
#include "platform/audio/SoundServer.h"
#include "platform/core/ProcessStop.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
    char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

bool haveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // An explicit platform (offscreen, a VNC server) is the user's choice.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!haveDisplay()) {
        std::fprintf(stderr, "ostrel: no display: start Ostrel from a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    // Caught from the start; answered once the application runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action{};
        action.sa_handler = onTerminate;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setOrganizationName("Trelisk");
    QApplication::setDesktopFileName("com.trelisk.Ostrel");
    QApplication::setWindowIcon(ostrel::ui::applicationIcon());
    // The tray keeps the application running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start brings the running instance's windows forward instead of recording twice.
    ostrel::ui::SingleInstance instance(QStringLiteral("com.trelisk.Ostrel"));
    if (!instance.claim()) {
        std::fprintf(stderr, "ostrel: Ostrel is already running; it was asked to bring its windows forward\n");
        return 0;
    }

    ostrel::Settings::migrateAndRegisterDefaults();
    ostrel::ui::Application ostrelApp(
        ostrel::standardServices(std::shared_ptr<platform::audio::SoundServer>(platform::audio::makePulseSoundServer())));

    instance.setReopenHandler([&ostrelApp] { ostrelApp.reopen(); });

    // The session's end (SIGTERM, SIGINT) quits like the menu's quit: a recording is saved first.
    if (signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&ostrelApp] {
            char byte;
            (void)!::read(signalPipe[0], &byte, 1);
            ostrelApp.quit();
        });
    }
    const int status = app.exec();
    // Downloads and requests still running end now, and a new start need not wait for what
    // follows: the windows, the state and the workers are taken down after this.
    platform::requestProcessStop();
    instance.release();
    return status;
}
