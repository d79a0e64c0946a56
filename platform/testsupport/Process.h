#pragma once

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

// Whether a program is on PATH.
bool haveProgram(const std::string& name);

}  // namespace testsupport
