// "Show recording in folder" asks the desktop's file manager over D-Bus to show the folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/ui/meetingdetail/MeetingDetailTabs.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::ui {
namespace {

TEST(RevealFolderTest, AsksTheFileManagerToShowTheFolder) {
    testsupport::TempDir dir;
    // A bus of the test's own keeps the desktop's real file manager out of it. The daemon stays in
    // the foreground as a child and prints its address on standard output, where the next line
    // reads it.
    testsupport::ChildProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::string address = bus.readLine().value_or("");
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    const auto log = dir / "calls.log";
    testsupport::ChildProcess fileManager(
        {"/usr/bin/python3", "-m", "dbusmock", "-l", log.string(), "org.freedesktop.FileManager1",
         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"},
        {{"DBUS_SESSION_BUS_ADDRESS", address}});
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // like the application itself.
    static int argc = 1;
    static char name[] = "reveal-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    (void)app;

    // Qt opens the shared session connection on first use, so the bus address had to be in the
    // environment before this.
    auto session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());
    bool ready = false;
    // Waits at most 400 times 25 ms, about 10 s, and gives up early if the mock exits.
    for (int attempt = 0; attempt < 400 && !ready && fileManager.running(); ++attempt) {
        ready = session.interface()->isServiceRegistered("org.freedesktop.FileManager1");
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(ready) << "the mock file manager did not start (is python3-dbusmock installed?)";
    QDBusInterface mock("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.DBus.Mock",
                        session);
    // The signature "ass" is an array of strings, the URIs, followed by one string.
    QDBusReply<void> added = mock.call("AddMethod", "org.freedesktop.FileManager1", "ShowItems", "ass", "", "");
    ASSERT_TRUE(added.isValid()) << added.error().message().toStdString();

    // The space in the name is there to show the encoding: it must arrive as %20.
    const auto folder = dir / "5A1B2C3D-0000-4000-8000-00000000 ABCD";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(revealInFileManager(folder));

    // Read at once, so the call must have reached the mock before `revealInFileManager` returns.
    std::string calls = testsupport::readFile(log);
    EXPECT_NE(calls.find("ShowItems"), std::string::npos) << calls;
    EXPECT_NE(calls.find("00000000%20ABCD"), std::string::npos) << calls;  // a file URI, encoded
}

}  // namespace
}  // namespace ostrel::ui
