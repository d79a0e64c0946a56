#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error, interleaved
};

// Runs a program by name from PATH with the given arguments (no shell), waits, returns its
// exit code and output.
ProcessResult runProcess(const std::vector<std::string>& argv);

// The last line of a program's output, without line ends (makers print what they made there).
std::string lastOutputLine(std::string output);

// Whether a program is on PATH.
bool haveProgram(const std::string& name);

// Runs `body` as a user without privileges, in a child process, so that the file permissions a
// test sets hold (tests often run as root, who may read anything); in this process when it
// already is such a user. True when `body` returned true.
bool asUnprivilegedUser(const std::function<bool()>& body);

}  // namespace testsupport
