/*
 * Times a reference command in a child process and prints its seconds beside ours as a ratio
 * judged against a goal.
 */
#include "bench/inflect_paradee/Rows.h"

#include <cstdio>
#include <sstream>

#include "platform/testsupport/Process.h"

namespace rows {

double referenceSeconds(const std::vector<std::string>& argv) {
    // Set through env, so the one-thread limits reach only the child.
    std::vector<std::string> command = {"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1"};
    command.insert(command.end(), argv.begin(), argv.end());
    const auto run = testsupport::runProcess(command);
    std::istringstream words(run.output);
    // Only the last word counts, so output before the figure is ignored.
    std::string word, last;
    while (words >> word) last = word;
    if (run.exitCode != 0 || last.empty()) {
        std::printf("  reference failed: %s\n", run.output.c_str());
        // Zero makes the ratio in report 0, which misses any positive goal.
        return 0;
    }
    return std::stod(last);
}

void report(const char* what, double ours, double reference, double goal) {
    // Above 1 means ours is faster: 0.2 s against our 0.1 s gives 2.00x.
    const double ratio = reference / ours;
    std::printf("%-56s ours %.5f s, reference %.5f s: %.2fx (goal >= %.0fx) %s\n", what, ours, reference, ratio, goal,
                ratio >= goal ? "met" : "MISSED");
}

}  // namespace rows
