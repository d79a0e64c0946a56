#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A program run in the background for the length of a test (a bus, a mock daemon): found on
// PATH, with extra environment variables, standard input and error on /dev/null, standard output
// readable line by line. It is stopped (SIGTERM) when the object goes, and dies with the test
// process, so a crashed test leaves nothing behind.
// Starts a program found on PATH with `in` and `out` as its standard input and output (-1:
// /dev/null, where standard error goes too) and extra environment variables. It dies with the
// test process. Returns its process id, or -1 when it could not be started.
int spawnProcess(const std::vector<std::string>& argv, int in, int out,
                 const std::vector<std::pair<std::string, std::string>>& environment = {});
// Stops a process (SIGTERM), waits for it to end and sets `pid` to -1; nothing when it is not positive.
void stopProcess(int& pid);

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when it could not be started or has ended.
    bool running();
    // The next line of its standard output, without the line end; none at its end.
    std::optional<std::string> readLine();
    void stop();
    int pid() const noexcept { return pid_; }

private:
    int pid_ = -1;
    int output_ = -1;
};

}  // namespace testsupport
