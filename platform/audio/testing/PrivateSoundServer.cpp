/*
 * Runs a private pulseaudio daemon for tests, with its socket and pid file in a fresh temporary
 * folder and a fixed set of virtual devices. The constructor does all the work in order: folder,
 * daemon, pid, probing until a client can connect, then the default devices. A step that fails
 * stores a message in error_ and returns instead of throwing, so the object exists either way and
 * its destructor still cleans up what was made.
 */
#include "platform/audio/testing/PrivateSoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace platform::audio::testing {

namespace {

// Whether a client can reach the server at `address` now.
bool answers(const std::string& address) {
    // The context's state advances only inside pa_mainloop_iterate, so the whole probe runs on the
    // calling thread and leaves nothing behind.
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "ostrel-test-probe");
    bool ready = false;
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (int i = 0; i < 2000; ++i) {
            auto state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // Failed or terminated: no further pass can make this context ready.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_mainloop_iterate(loop, 1, nullptr);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

}  // namespace

PrivateSoundServer& PrivateSoundServer::shared() {
    static PrivateSoundServer instance(true);
    return instance;
}

PrivateSoundServer::PrivateSoundServer(bool exportEnvironment) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-pulse-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot create a runtime folder";
        return;
    }
    runtimeDir_ = pattern;
    if (exportEnvironment) ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    // The inherited entry is skipped below (16 is the length of the prefix with its equals sign),
    // so the daemon sees one value.
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtimeDir_};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) environment.emplace_back(*e);
    // These pointers reach into the strings of the environment vector, which must not change until
    // the exec.
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string socket = runtimeDir_ + "/pulse/native";
    address_ = "unix:" + socket;

    // With -n the default script is not loaded, so only these modules exist. What is played into
    // voice can be recorded from headset, which is a source of its own and not a monitor.
    std::vector<std::string> argv = {
        "pulseaudio", "-n", "--daemonize=yes", "--exit-idle-time=-1", "--use-pid-file=yes",
        "--log-target=stderr", "--disable-shm=yes",
        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
        "-L", "module-null-sink sink_name=speakers",
        "-L", "module-null-source source_name=microphone",
        "-L", "module-null-sink sink_name=voice",
        "-L", "module-remap-source source_name=headset master=voice.monitor",
        "-L", "module-always-sink"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The launched process exits once the daemon is up or has failed, so this wait ends early and
    // its status tells the outcome; a failed exec shows as 127.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "pulseaudio did not start (is the package pulseaudio installed?)";
        return;
    }
    // The daemon is not our child, so its id has to come from its pid file.
    std::ifstream pidFile(runtimeDir_ + "/pulse/pid");
    pidFile >> pid_;
    if (pid_ <= 0) {
        error_ = "pulseaudio wrote no process id";
        return;
    }
    // Up to 200 pauses of 25 ms, about 5 seconds besides the probes themselves.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (answers(address_)) {
            // Fixed defaults, whatever order the server would pick.
            const std::pair<const char*, const char*> defaults[] = {{"set-default-sink", "speakers"},
                                                                    {"set-default-source", "microphone"}};
            for (auto [command, device] : defaults) {
                // Named explicitly because PULSE_SERVER is exported only after both commands
                // succeeded.
                std::string server = "--server=" + address_;
                std::vector<char*> pactl = {const_cast<char*>("pactl"), server.data(), const_cast<char*>(command),
                                            const_cast<char*>(device), nullptr};
                pid_t p = ::fork();
                if (p == 0) {
                    int devNull = ::open("/dev/null", O_RDWR);
                    ::dup2(devNull, 1);
                    ::dup2(devNull, 2);
                    ::execvp(pactl[0], pactl.data());
                    ::_exit(127);
                }
                int st = 0;
                if (p < 0 || ::waitpid(p, &st, 0) != p || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
                    error_ = std::string("pactl ") + command + " failed";
                    return;
                }
            }
            if (exportEnvironment) ::setenv("PULSE_SERVER", address_.c_str(), 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = "pulseaudio does not answer on " + address_;
}

void PrivateSoundServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // waitpid cannot be used on a process that is not our child; signal 0 merely asks whether it
    // still exists, for up to 2 seconds.
    for (int i = 0; i < 200 && ::kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Keeps a second call and the destructor from signalling an id the system may have reused.
    pid_ = -1;
}

PrivateSoundServer::~PrivateSoundServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waits so that the daemon is normally gone before its folder is removed.
        for (int i = 0; i < 200 && ::kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!runtimeDir_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

}  // namespace platform::audio::testing
