#pragma once
// Timing helpers the comparison benchmarks share: wall time since a moment, the process's CPU
// seconds and the best of several rounds of them, a reference tool's run timed as a whole, the
// figures a reference script prints (the benchmark ends when the tool fails), the seconds a
// single-threaded reference reports, and the line that sets a ratio beside its goal.
// (referenceSeconds runs its command through the test support library, which its users link.)

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/Process.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

inline double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The fewest CPU seconds one call of `f` took in `rounds` calls.
template <class F>
double bestCpuSeconds(int rounds, F&& f) {
    double fastest = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = cpuSeconds();
        f();
        fastest = std::min(fastest, cpuSeconds() - start);
    }
    return fastest;
}

// CPU time (user and system) of the calling thread: unlike wall time, it leaves out the spells in
// which a shared machine runs other work on the thread's core.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU time (user and system) of every child process waited for so far.
inline double childrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The median and the 99th percentile of a row's times (sorted in place; at least one).
struct Spread {
    double median;
    double p99;
};
inline Spread spread(std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, (times.size() * 99) / 100)]};
}

inline double timedCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return seconds(start);
}

// The interpreter every Python reference runs on: Debian's, whose NumPy and SciPy the bootstrap
// installs, unless PYTHON names another (never whatever `python3` comes first on the PATH).
inline std::string pythonInterpreter() {
    const char* python = std::getenv("PYTHON");
    return python ? python : "/usr/bin/python3";
}

// The OpenBLAS kernel NumPy runs on under this bench's environment (OPENBLAS_CORETYPE picks an
// older one), which the speed of its products depends on: every bench against NumPy prints it.
inline std::string numpyBlasKernel() {
    const std::string command =
        pythonInterpreter() +
        " -c 'import ctypes, numpy; b = ctypes.CDLL(\"libopenblas.so.0\"); "
        "b.openblas_get_corename.restype = b.openblas_get_config.restype = ctypes.c_char_p; "
        "print(b.openblas_get_corename().decode(), \"(\" + b.openblas_get_config().decode() + \")\")' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (!pipe || ::pclose(pipe) != 0) return "unknown (" + out + ")";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The numbers `python3 <script> <arguments>` prints, read in order.
inline std::vector<double> pythonFigures(const std::string& script, const std::string& arguments) {
    const std::string command = pythonInterpreter() + " " + script + " " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<double> values;
    double value;
    while (pipe && std::fscanf(pipe, "%lf", &value) == 1) values.push_back(value);
    if (!pipe || ::pclose(pipe) != 0 || values.empty()) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
    return values;
}

// The last word a reference command prints, run on one thread (the numerical libraries' thread
// counts set to 1): its seconds. 0, with the output printed, when it fails.
inline double referenceSeconds(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1"};
    command.insert(command.end(), argv.begin(), argv.end());
    const auto run = testsupport::runProcess(command);
    std::istringstream words(run.output);
    std::string word, last;
    while (words >> word) last = word;
    if (run.exitCode != 0 || last.empty()) {
        std::printf("  reference failed: %s\n", run.output.c_str());
        return 0;
    }
    return std::stod(last);
}

// One row: our seconds, the reference's, their ratio beside the goal, "met" or "MISSED". True when
// the goal is met.
inline bool reportRatio(const char* what, double ours, double reference, double goal) {
    const double ratio = reference / ours;
    std::printf("%-56s ours %.5f s, reference %.5f s: %.2fx (goal >= %.0fx) %s\n", what, ours, reference, ratio, goal,
                ratio >= goal ? "met" : "MISSED");
    return ratio >= goal;
}

}  // namespace bench
