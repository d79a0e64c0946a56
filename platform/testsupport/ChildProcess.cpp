/*
 * Starts programs with fork and exec, reads their output through a pipe and ends them with
 * SIGTERM. A pid or descriptor of -1 means there is none, which makes stopping twice harmless.
 */
#include "platform/testsupport/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testsupport {

int spawnProcess(const std::vector<std::string>& argv, int in, int out,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(in >= 0 ? in : devNull, 0);
        ::dup2(out >= 0 ? out : devNull, 1);
        ::dup2(devNull, 2);
        // Set before execvp, so a PATH given here also decides where the program is found. If it
        // is not found, the caller still holds a pid, whose process exits with 127.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(devNull);
    return pid < 0 ? -1 : pid;
}

void stopProcess(int& pid) {
    // kill would take 0 as the whole process group and -1 as every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    // The parent's copy of the write end must be closed after this, or readLine would never see
    // the end of the output.
    const int pid = spawnProcess(argv, -1, pipe[1], environment);
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return;
    }
    pid_ = pid;
    output_ = pipe[0];
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process has been reaped and its number may be reused, so stop() must not signal it.
        pid_ = -1;
        return false;
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine() {
    if (output_ < 0) return std::nullopt;
    std::string line;
    char c;
    for (;;) {
        // Reading single bytes takes nothing beyond the line end, so no buffer is kept between
        // calls.
        ssize_t n = ::read(output_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        line += c;
    }
}

void ChildProcess::stop() {
    stopProcess(pid_);
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

}  // namespace testsupport
