/*
 * Runs a dbus-daemon as a child process for the object's lifetime and makes it this process's
 * session bus through the environment. The constructor works in a fixed order: calendar file, bus
 * configuration, daemon, address. A step that fails with a message in error_ ends it early,
 * leaving the environment variable as it was. The destructor still runs then, and removes whatever
 * folder was made.
 */
#include "platform/calendar/testing/PrivateCalendarServer.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/testsupport/ChildProcess.h"

namespace platform::calendar {

namespace fs = std::filesystem;

namespace {

fs::path dataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // HOME is read only when XDG_DATA_HOME is unset, and must be set in that case.
    return data ? fs::path(data) : fs::path(std::getenv("HOME")) / ".local/share";
}

}  // namespace

PrivateCalendarServer::PrivateCalendarServer(bool withDataServer, const std::string& personalCalendar) {
    std::error_code ec;
    if (!personalCalendar.empty()) {
        // The personal calendar ("system-calendar") is a file of the data server's local backend.
        const fs::path folder = dataHome() / "evolution/calendar/system";
        fs::create_directories(folder, ec);
        std::ofstream(folder / "calendar.ics", std::ios::binary | std::ios::trunc) << personalCalendar;
    }
    std::vector<std::string> argv{"dbus-daemon", "--nofork", "--print-address=1"};
    if (withDataServer) {
        argv.push_back("--session");
    } else {
        std::string pattern = (fs::temp_directory_path() / "ostrel-bus-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        if (!::mkdtemp(pattern.data())) {
            error_ = "cannot create a folder for the bus";
            return;
        }
        folder_ = pattern;
        fs::create_directories(fs::path(folder_) / "services", ec);
        // The session bus's own configuration, with an empty folder for its services.
        std::ifstream in("/usr/share/dbus-1/session.conf");
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string standard = "<standard_session_servicedirs />";
        const auto at = config.find(standard);
        // The element is matched as exact text, so a configuration that spells it differently ends
        // here too.
        if (at == std::string::npos) {
            error_ = "no session bus configuration in /usr/share/dbus-1/session.conf";
            return;
        }
        config.replace(at, standard.size(), "<servicedir>" + folder_ + "/services</servicedir>");
        std::ofstream(fs::path(folder_) / "bus.conf") << config;
        argv.push_back("--config-file=" + folder_ + "/bus.conf");
    }
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    busPid_ = testsupport::spawnProcess(argv, -1, addressPipe[1]);
    ::close(addressPipe[1]);
    // The address is the first line the daemon prints. This process's write end is already closed,
    // so a daemon that exits without printing gives end of file instead of an endless wait, and
    // address_ stays empty.
    char c;
    while (busPid_ > 0 && ::read(addressPipe[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(addressPipe[0]);
    if (address_.empty()) {
        error_ = "dbus-daemon did not start (is the package dbus installed?)";
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateCalendarServer::~PrivateCalendarServer() {
    // The process's shared session connection would end the process when its bus goes.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // This has to come before the daemon is stopped.
        g_dbus_connection_set_exit_on_close(session, FALSE);
        g_object_unref(session);
    }
    // The data server's processes leave with the bus they were started on.
    testsupport::stopProcess(busPid_);
    // Set only for a bus without the data server.
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

}  // namespace platform::calendar
