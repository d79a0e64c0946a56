#pragma once
// Reference values from NumPy/SciPy: the script reads the JSON input file named by sys.argv[1]
// and prints one JSON document.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace diarization_tests {

inline nlohmann::json runPythonOracle(const std::string& script, const nlohmann::json& input) {
    testsupport::TempDir dir("oracle");
    const auto path = dir / "input.json";
    testsupport::writeFile(path, input.dump());
    // Debian's interpreter is the one that has python3-numpy and python3-scipy, whatever else
    // comes first on PATH.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const auto result = testsupport::runProcess({python, "-c", script, path.string()});
    if (result.exitCode != 0) {
        ADD_FAILURE() << "python3 oracle failed (" << result.exitCode << "): " << result.output;
        return nullptr;
    }
    return nlohmann::json::parse(result.output);
}

}  // namespace diarization_tests
