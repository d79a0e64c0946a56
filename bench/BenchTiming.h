#pragma once
// Timing helpers the comparison benchmarks share: wall time since a moment, and a reference
// tool's run timed as a whole (the benchmark ends when the tool fails).

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

inline double timedCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return seconds(start);
}

}  // namespace bench
