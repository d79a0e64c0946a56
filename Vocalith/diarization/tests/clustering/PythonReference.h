#pragma once
// Runs a Python reference (NumPy, SciPy, fastcluster) on matrices exchanged as raw little-endian
// Doubles in a temporary folder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/diarization/offline/clustering/ClusteringTypes.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace clustering_test {

inline void writeDoubles(const std::filesystem::path& path, const double* data, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(double)));
}

inline std::vector<double> readDoubles(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<double> values(static_cast<std::size_t>(in.tellg()) / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
    return values;
}

// Runs Debian's Python (the one its NumPy, SciPy and fastcluster packages serve, whatever else
// PATH offers) as `python3 -c script args...`; fails the test with the output when it fails.
inline void runPython(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = testsupport::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace clustering_test
