/*
 * Puts the driver bundle and its host program into the user's data folder and keeps the host
 * running. install() stops a running host, swaps in the new files and starts it again; uninstall()
 * stops it and deletes the files. Starting goes through a systemd user unit if possible, otherwise
 * through an autostart entry plus a detached process. Stopping covers both ways, because the host
 * may have been started by either. Tests steer these paths through the shared services() value.
 */
#include "app/core/voice/DriverInstaller.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"

extern char** environ;

namespace ostrel::DriverInstaller {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMissing = "The driver is missing from the app bundle.";
constexpr const char* kFailed = "Installation failed.";
constexpr const char* kUnit = "ostrel-audio-host.service";

// Searches PATH for the program and waits for it to end. Returns its exit code, or -1 if it could
// not be spawned or was ended by a signal, so callers can treat every nonzero value as failure.
// The argument pointers refer into argv, which must outlive the spawn.
int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Looks for the user manager's private socket instead of running systemctl. An empty
// XDG_RUNTIME_DIR counts as unset, and a file system error as no manager.
bool systemdUserRuns() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && fs::exists(fs::path(runtime) / "systemd" / "private", ec);
}

// Starts the host in a session of its own, not as our child, so that it outlives us and never
// waits as a zombie for us to reap it.
void spawnDetached(const std::vector<std::string>& argv) {
    // The argument array is built before the fork because allocating memory in the child of a
    // multithreaded process can deadlock.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = ::fork();
    if (child < 0) throw InstallError(kFailed);
    if (child == 0) {
        ::setsid();
        // The session leader exits at once. The second child is therefore orphaned and adopted by
        // another process, and as it leads no session it can't acquire a controlling terminal by
        // opening one.
        if (::fork() != 0) ::_exit(0);
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Only the short-lived first child is reaped here; the wait is brief because it exits right
    // after its own fork.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void check(int status, const char* what) {
    if (status != 0) throw InstallError(std::string(kFailed) + " (" + what + ")");
}

// A line break would end the Exec line of the autostart entry early, since execArgument passes it
// through unchanged.
void reject(const fs::path& path) {
    if (path.string().find_first_of("\n\r") != std::string::npos)
        throw InstallError("The folder " + path.string() + " cannot hold the driver.");
}

// An argument of a unit's command line: between double quotes with C escapes. Specifiers ("%")
// are expanded in the whole line and variables ("$") in the arguments after the executable.
std::string unitArgument(const std::string& text, bool executable) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and pass for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        // A tab (0x09) becomes \x09: the high four bits pick the first digit, the low four the
        // second.
        if (u < 0x20 || u == 0x7f) {
            out += {'\\', 'x', hex[u >> 4], hex[u & 15]};
            continue;
        }
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%') out += '%';
        // As a later argument, "50% $x" is written "50%% $$x"; in the executable the dollar sign
        // stays single.
        if (c == '$' && !executable) out += '$';
        out += c;
    }
    return out + "\"";
}

const platform::log::Logger& logger() {
    static const platform::log::Logger log("install");
    return log;
}

// systemd refuses an executable whose name holds a control character, a quote or a backslash,
// however it is escaped.
bool systemdCanStart(const fs::path& executable) {
    for (char c : executable.string()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

// An argument of a desktop entry's Exec key: quoted and escaped by the key's rules, then the
// backslashes doubled once more by the rules for string values.
std::string execArgument(const std::string& text) {
    // For a$b the first pass gives "a\$b" and the second "a\\$b"; a single backslash in the text
    // ends up as four.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += "\"";
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> hostCommand(const fs::path& host, const fs::path& bundle, const fs::path& pidFile) {
    return {host.string(), "--bundle", bundle.string(), "--pid-file", pidFile.string()};
}

// The process noted in the pid file, when it is our installed host.
std::optional<pid_t> hostProcess() {
    std::ifstream file(pidFileURL());
    long pid = 0;
    // A missing file, text that is not a number, and a value of zero or less all mean no host.
    // Zero and negative values must not get through, because kill() would take them as process
    // groups.
    if (!(file >> pid) || pid <= 0) return std::nullopt;
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    if (ec) return std::nullopt;
    // A host whose file was replaced by an update still runs the old one.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    auto host = installedHostURL().string();
    // A stale pid file may name an unrelated process that has since received the same number, so
    // the executable must match before stopHost() signals it. The ".new" name is the one install()
    // uses while staging.
    if (exe != host && exe != host + ".new") return std::nullopt;
    return pid_t(pid);
}

void stopHost() {
    // The manager is asked first: with Restart=on-failure, a host killed behind its back would be
    // started again after two seconds. The result is ignored because the pid file check below also
    // finds a host started without systemd.
    if (services().hasSystemdUser()) services().run({"systemctl", "--user", "stop", kUnit});
    auto pid = hostProcess();
    if (!pid) return;
    ::kill(*pid, SIGTERM);
    // It removes its devices before it ends.
    for (int i = 0; i < 300 && ::kill(*pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Reached after at most 300 polls of 10 ms, about three seconds; a host that still exists is
    // then ended by force.
    if (::kill(*pid, 0) == 0) ::kill(*pid, SIGKILL);
}

void write(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // The error is not examined here, since a missing folder makes the write below fail, and that
    // is reported.
    fs::create_directories(path.parent_path(), ec);
    if (auto error = platform::paths::writeAtomically(path, text))
        throw InstallError("Cannot write " + path.string() + ": " + error.message());
}

// Expects the files in place and the old host stopped. An empty `unit` means that there is no user
// manager or that systemd can't start this path; both lead to the autostart entry.
void startHost() {
    const auto command = hostCommand(installedHostURL(), installedURL(), pidFileURL());
    std::error_code ec;
    std::optional<std::string> unit;
    if (services().hasSystemdUser()) {
        unit = systemdUnit(installedHostURL(), installedURL(), pidFileURL());
        if (!unit) {
            logger().error("The folder " + installedHostURL().parent_path().string() +
                           " cannot be named in a systemd unit; the audio host starts from the autostart entry");
            if (fs::exists(systemdUnitURL(), ec)) {
                // Disabled while the unit file still exists, then removed, then reloaded, so that
                // the manager doesn't keep a unit that would start the host besides the autostart
                // entry.
                services().run({"systemctl", "--user", "disable", kUnit});
                fs::remove(systemdUnitURL(), ec);
                services().run({"systemctl", "--user", "daemon-reload"});
            }
        }
    }
    if (unit) {
        // Without this, a login would start the host twice, once from each mechanism.
        fs::remove(autostartURL(), ec);
        write(systemdUnitURL(), *unit);
        // The manager must reread the unit file before it can enable or restart the new text.
        // Restart also starts a unit that is not running.
        check(services().run({"systemctl", "--user", "daemon-reload"}), "systemctl daemon-reload");
        check(services().run({"systemctl", "--user", "enable", kUnit}), "systemctl enable");
        check(services().run({"systemctl", "--user", "restart", kUnit}), "systemctl restart");
    } else {
        write(autostartURL(), autostartEntry(installedHostURL(), installedURL(), pidFileURL()));
        // The entry takes effect only at the next login, so the host is also started now.
        spawnDetached(command);
    }
}

fs::path resources() {
    if (!services().resources.empty()) return services().resources;
    std::error_code ec;
    auto executable = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : executable.parent_path();
}

}  // namespace

// Returns a reference to one shared value, so a replaced function or folder affects every later
// call.
Services& services() {
    static Services s{{}, systemdUserRuns, runProgram};
    return s;
}

// Bundle, host and pid file share one folder. install() relies on this: it creates and checks only
// the bundle's parent.
fs::path installedURL() { return platform::paths::dataHome() / "Trelisk" / "TreliskAudio.driver"; }
fs::path installedHostURL() { return platform::paths::dataHome() / "Trelisk" / "trelisk-audio-host"; }
fs::path pidFileURL() { return platform::paths::dataHome() / "Trelisk" / "trelisk-audio-host.pid"; }
fs::path systemdUnitURL() { return platform::paths::configHome() / "systemd" / "user" / kUnit; }
fs::path autostartURL() { return platform::paths::configHome() / "autostart" / "ostrel-audio-host.desktop"; }

std::optional<fs::path> resourceURL() {
    auto bundle = resources() / "TreliskAudio.driver";
    std::error_code ec;
    if (!fs::is_directory(bundle, ec)) return std::nullopt;
    return bundle;
}

fs::path resourceHostURL() { return resources() / "trelisk-audio-host"; }

std::optional<std::string> bundleVersion(const fs::path& bundle) {
    return platform::bundle::Bundle::fromFile(bundle / "Contents" / "Info.json").string("CFBundleVersion");
}

// Any difference counts, so an older application copy also asks for an update. If just one side
// has a version the answer is true; if neither has one, or nothing is installed or carried, it is
// false.
bool needsUpdate() {
    std::error_code ec;
    if (!fs::exists(installedURL(), ec)) return false;
    auto resource = resourceURL();
    if (!resource) return false;
    auto ours = bundleVersion(*resource);
    auto installed = bundleVersion(installedURL());
    if (ours && installed) return *ours != *installed;
    return ours.has_value() != installed.has_value();
}

void install() {
    auto resource = resourceURL();
    std::error_code ec;
    if (!resource || !fs::is_regular_file(resourceHostURL(), ec)) throw InstallError(kMissing);
    const auto bundle = installedURL();
    const auto host = installedHostURL();
    reject(bundle);
    // Comes after the checks, so a missing resource or an unusable folder leaves the running host
    // alone.
    stopHost();
    // The new copy is put together beside the old one, which it then replaces.
    try {
        fs::create_directories(bundle.parent_path());
        const fs::path newBundle = bundle.string() + ".new", newHost = host.string() + ".new";
        // Clears what an interrupted install left; the recursive copy would fail on files that
        // already exist.
        fs::remove_all(newBundle);
        fs::copy(*resource, newBundle, fs::copy_options::recursive);
        fs::copy_file(resourceHostURL(), newHost, fs::copy_options::overwrite_existing);
        fs::permissions(newHost, fs::perms::owner_exec, fs::perm_options::add);
        // A rename can't replace a folder that has contents, so the old bundle goes first. By now
        // both new copies are complete, and a failed copy has left the old files untouched.
        fs::remove_all(bundle);
        fs::rename(newBundle, bundle);
        fs::rename(newHost, host);
    } catch (const fs::filesystem_error& e) {
        throw InstallError(e.code().message() + ": " + e.path1().string());
    }
    startHost();
}

void uninstall() {
    stopHost();
    std::error_code ec;
    if (services().hasSystemdUser()) {
        // Disabling needs the unit file to find its links, so it comes before the removal.
        services().run({"systemctl", "--user", "disable", kUnit});
        fs::remove(systemdUnitURL(), ec);
        services().run({"systemctl", "--user", "daemon-reload"});
    }
    // Repeated outside the branch for a unit left from a time when a user manager ran.
    fs::remove(systemdUnitURL(), ec);
    fs::remove(autostartURL(), ec);
    fs::remove(pidFileURL(), ec);
    // A path that is already absent is no error, so uninstalling twice succeeds. Only these two
    // removals are checked; the ones above ignore their errors.
    for (const auto& path : {installedURL(), installedHostURL()}) {
        fs::remove_all(path, ec);
        if (ec) throw InstallError(ec.message() + ": " + path.string());
    }
}

bool hostRunning() { return hostProcess().has_value(); }

std::optional<std::string> systemdUnit(const fs::path& host, const fs::path& bundle, const fs::path& pidFile) {
    if (!systemdCanStart(host)) return std::nullopt;
    std::string exec;
    for (const auto& a : hostCommand(host, bundle, pidFile)) {
        // The first word is the executable. The test works because unitArgument returns at least
        // its two quotes, so `exec` is never empty afterwards.
        const bool executable = exec.empty();
        if (!executable) exec += ' ';
        exec += unitArgument(a, executable);
    }
    return "[Unit]\n"
           "Description=Ostrel audio devices\n"
           "After=pipewire-pulse.service pulseaudio.service\n"
           "\n"
           "[Service]\n"
           "ExecStart=" + exec + "\n"
           "Restart=on-failure\n"
           "RestartSec=2\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

std::string autostartEntry(const fs::path& host, const fs::path& bundle, const fs::path& pidFile) {
    std::string exec;
    for (const auto& a : hostCommand(host, bundle, pidFile)) {
        if (!exec.empty()) exec += ' ';
        exec += execArgument(a);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ostrel audio devices\n"
           "Exec=" + exec + "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace ostrel::DriverInstaller
