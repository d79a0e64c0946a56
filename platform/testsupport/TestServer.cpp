#include "platform/testsupport/TestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/TestServerProtocol.h"

namespace testsupport {

namespace {

namespace protocol = testserver;
using protocol::readAll;
using protocol::writeAll;

// A server this long without a new test ends.
constexpr int idleMilliseconds = 5000;

// The runner's standard input, output and error, sent with one byte.
bool receiveStreams(int conn, int fds[3]) {
    char byte;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    if (::recvmsg(conn, &msg, MSG_CMSG_CLOEXEC) != 1) return false;
    const cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(3 * sizeof(int)))
        return false;
    std::memcpy(fds, CMSG_DATA(c), 3 * sizeof(int));
    return true;
}

bool receiveRequest(int conn, protocol::Request& request) {
    std::uint32_t size = 0;
    if (!readAll(conn, &size, sizeof size) || size > (64u << 20)) return false;
    std::string body(size, '\0');
    return readAll(conn, body.data(), size) && protocol::decode(body, request);
}

int threadCount() {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? -1 : n;
}

// Makes this forked process the test its runner asked for: its streams, folder, environment and
// arguments. The strings live as long as the process.
void becomeTest(protocol::Request& request, const int fds[3], int& argc, char**& argv) {
    for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
    for (int i = 0; i < 3; ++i)
        if (fds[i] > 2) ::close(fds[i]);
    if (::chdir(request.cwd.c_str()) != 0) {
        std::fprintf(stderr, "test server: cannot enter %s: %s\n", request.cwd.c_str(), std::strerror(errno));
        std::_Exit(1);
    }
    static protocol::Request kept;
    kept = std::move(request);
    ::clearenv();
    for (auto& entry : kept.env) ::putenv(entry.data());
    static std::vector<char*> args;
    for (auto& a : kept.argv) args.push_back(a.data());
    args.push_back(nullptr);
    argc = static_cast<int>(kept.argv.size());
    argv = args.data();
}

// One test, in a fork of the server: forks the test, then waits for it or for the runner to go
// (CTest's timeout kills the runner), and sends the runner the test's wait status.
void monitor(int conn, int& argc, char**& argv) {
    int fds[3];
    protocol::Request request;
    if (!receiveStreams(conn, fds) || !receiveRequest(conn, request)) std::_Exit(1);
    ::signal(SIGCHLD, SIG_DFL);
    const pid_t test = ::fork();
    if (test < 0) std::_Exit(1);
    if (test == 0) {
        ::close(conn);
        becomeTest(request, fds, argc, argv);
        return;
    }
    for (int fd : fds) ::close(fd);
    if (!writeAll(conn, &protocol::started, 1)) {
        ::kill(test, SIGKILL);
        std::_Exit(1);
    }
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, test, 0));
    for (;;) {
        pollfd watched[2] = {{conn, POLLIN, 0}, {ended, POLLIN, 0}};
        // Without a process descriptor (an old kernel), look at the test every 20 ms.
        const int ready = ::poll(watched, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 20);
        if (ready < 0 && errno != EINTR) break;
        if (watched[0].revents) break;  // the runner is gone: so is its test
        int status = 0;
        if (::waitpid(test, &status, WNOHANG) == test) {
            writeAll(conn, &status, sizeof status);
            std::_Exit(0);
        }
    }
    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    std::_Exit(0);
}

}  // namespace

void serveTestsWhenAsked(int& argc, char**& argv) {
    const char* keyText = std::getenv(protocol::keyVariable);
    if (!keyText) return;
    const std::string key = keyText, path = protocol::socketPath(key);
    const char* readyText = std::getenv(protocol::readyVariable);
    const int ready = readyText ? std::atoi(readyText) : -1;
    ::unsetenv(protocol::keyVariable);
    ::unsetenv(protocol::readyVariable);
    // A fork copies only the thread that forks: a binary whose loading started threads cannot
    // serve, and the runner starts its tests directly.
    if (threadCount() != 1) std::_Exit(3);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string staging = path + ".new" + std::to_string(::getpid());
    if (staging.size() >= sizeof address.sun_path) std::_Exit(3);
    std::memcpy(address.sun_path, staging.c_str(), staging.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(staging.c_str());
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0 || ::rename(staging.c_str(), path.c_str()) != 0)
        std::_Exit(3);
    struct stat own {};
    ::stat(path.c_str(), &own);
    if (ready >= 0) {
        writeAll(ready, "1", 1);
        ::close(ready);
    }
    ::signal(SIGCHLD, SIG_IGN);  // the monitors are reaped by the kernel

    // Serves one connection; returns true in the forked test.
    auto serve = [&](int conn) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(listener);
            monitor(conn, argc, argv);
            return true;
        }
        ::close(conn);
        return false;
    };
    for (;;) {
        pollfd watched{listener, POLLIN, 0};
        const int n = ::poll(&watched, 1, idleMilliseconds);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0 && serve(conn)) return;
    }
    // Idle: no new runner can find this server once its name is gone; those already queued are
    // served before it ends. (A newer server may have taken the name: it stays.)
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_ino == own.st_ino && now.st_dev == own.st_dev) {
        ::unlink(path.c_str());
        ::unlink(protocol::lockPath(key).c_str());
    }
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    for (int conn; (conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        if (serve(conn)) return;
    std::_Exit(0);
}

}  // namespace testsupport
