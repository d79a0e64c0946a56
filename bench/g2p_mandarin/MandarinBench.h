#pragma once
// What the Mandarin front end's benchmarks share: the resident memory of this process, and the
// rate a python3 reference script prints for a file of strings.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench::mandarin {

inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs Debian's python3 on `script` (which reads the file named by sys.argv[1] and prints one
// number) and returns that number; 0 when it did not run.
inline double pythonRate(const std::string& script, const std::filesystem::path& file) {
    const std::string command = "/usr/bin/python3 -c \"\n" + script + "\" '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double rate = 0;
    if (std::fscanf(pipe, "%lf", &rate) != 1) rate = 0;
    pclose(pipe);
    return rate;
}

}  // namespace bench::mandarin
