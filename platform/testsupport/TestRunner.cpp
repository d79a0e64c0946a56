// ostrel_test_runner BINARY [ARGS...]: runs one test of a test binary as if BINARY ARGS had been
// started, through a server of that binary (TestServer.h), which it starts when none runs. The
// server is keyed by the binary file, the folder and the whole environment, so a test always runs
// in a process that loaded exactly what a direct start would. Wherever a server cannot serve, the
// binary is started directly. OSTREL_TEST_SERVER_OFF=1 always starts it directly.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testsupport/TestServerProtocol.h"

extern char** environ;

namespace {

namespace protocol = testsupport::testserver;
using protocol::readAll;
using protocol::writeAll;

// Longest a starting server may take to load before its tests start directly.
constexpr int startMilliseconds = 120000;

[[noreturn]] void startDirectly(char** argv) {
    ::execv(argv[0], argv);
    std::fprintf(stderr, "ostrel_test_runner: cannot start %s: %s\n", argv[0], std::strerror(errno));
    std::exit(127);
}

std::uint64_t fnv1a(const std::string& text, std::uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A private folder for the servers' sockets: made by this user, for this user alone.
std::string serverFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-test-servers-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Starts the binary as the server of `key`, in a session of its own and with no standard streams
// (CTest waits for the test's output to close); true once it listens.
bool startServer(const char* binary, const std::string& key) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        for (int i = 0; i < 3; ++i) ::dup2(null, i);
        // Nothing the runner inherited stays open in the server: a pipe whose reader waits for its
        // end would wait for the server to go idle.
        const auto keep = static_cast<unsigned>(ready[1]);
        if (keep > 3) ::close_range(3, keep - 1, 0);
        ::close_range(keep + 1, ~0U, 0);
        ::fcntl(ready[1], F_SETFD, 0);
        ::setenv(protocol::keyVariable, key.c_str(), 1);
        ::setenv(protocol::readyVariable, std::to_string(ready[1]).c_str(), 1);
        ::execl(binary, binary, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    pollfd watched{ready[0], POLLIN, 0};
    char byte = 0;
    const bool listening = ::poll(&watched, 1, startMilliseconds) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!listening) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return listening;
}

bool sendRequest(int conn, const char* cwd, char** argv) {
    protocol::Request request;
    request.cwd = cwd;
    for (char** a = argv; *a; ++a) request.argv.emplace_back(*a);
    for (char** e = environ; *e; ++e) request.env.emplace_back(*e);

    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(3 * sizeof(int));
    const int streams[3] = {0, 1, 2};
    std::memcpy(CMSG_DATA(c), streams, sizeof streams);
    if (::sendmsg(conn, &msg, MSG_NOSIGNAL) != 1) return false;
    const std::string body = protocol::encode(request);
    return writeAll(conn, body.data(), body.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ostrel_test_runner BINARY [ARGS...]\n");
        return 2;
    }
    char** test = argv + 1;
    // CTest lists each binary's tests once, all binaries before the first test: a server started
    // for the list would end idle before it served.
    for (char** a = test; *a; ++a)
        if (std::strcmp(*a, "--gtest_list_tests") == 0) startDirectly(test);
    const char* off = std::getenv("OSTREL_TEST_SERVER_OFF");
    const std::string folder = off && *off && std::strcmp(off, "0") != 0 ? std::string() : serverFolder();
    struct stat binary {};
    char cwd[4096];
    if (folder.empty() || ::stat(test[0], &binary) != 0 || !::getcwd(cwd, sizeof cwd)) startDirectly(test);

    std::string identity = std::string(test[0]) + '\0' + cwd + '\0' + std::to_string(binary.st_dev) + ':' +
                           std::to_string(binary.st_ino) + ':' + std::to_string(binary.st_size) + ':' +
                           std::to_string(binary.st_mtim.tv_sec) + '.' + std::to_string(binary.st_mtim.tv_nsec);
    // All of the environment but "_", which a shell sets to the command it starts.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "_=", 2) != 0) identity.append(1, '\0').append(*e);
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(fnv1a(identity)));
    const std::string base = folder + "/" + key;
    const std::string socketPath = protocol::socketPath(base), refused = base + ".direct";
    if (::access(refused.c_str(), F_OK) == 0) startDirectly(test);

    int conn = connectTo(socketPath);
    if (conn < 0) {
        // One runner starts the server; the others wait for it here and then find it.
        const int lock = ::open(protocol::lockPath(base).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) startDirectly(test);
        conn = connectTo(socketPath);
        if (conn < 0 && ::access(refused.c_str(), F_OK) != 0) {
            ::unlink(socketPath.c_str());
            if (startServer(test[0], base)) {
                conn = connectTo(socketPath);
            } else {
                ::close(::open(refused.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
            }
        }
        ::close(lock);
    }
    if (conn < 0 || !sendRequest(conn, cwd, test)) startDirectly(test);
    char started = 0;
    // A server that ended before it took the test (idle, or gone): the test starts directly.
    if (!readAll(conn, &started, 1) || started != protocol::started) startDirectly(test);
    int status = 0;
    if (!readAll(conn, &status, sizeof status)) {
        std::fprintf(stderr, "ostrel_test_runner: the test server of %s ended without the test's status\n", test[0]);
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        // End the same way, so that CTest reports the crash as it would have.
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return 1;
}
