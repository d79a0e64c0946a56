/*
 * Checks how an environment variable's text picks the compute units of a model configuration, and
 * what gets logged on the way. Each case sets the variable, starts a log capture, calls the
 * override, then compares both the returned configuration and the captured lines.
 */
#include <gtest/gtest.h>

#include "Vocalith/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/testkit/HubFixture.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

TEST(ComputeUnitsOverride, ValuesUnitsAndLines) {
    const char* variable = "VOCALITH_TEST_CU";
    MLModelConfiguration base;
    // Matches the units of the CPU_AND_NE case on purpose of contrast: there only the flag below
    // tells a fresh configuration from the base.
    base.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    base.allowLowPrecisionAccumulationOnGPU = true;
    const AppLogger logger("ComputeUnitsTest");
    const struct {
        std::optional<std::string> value;
        std::optional<MLComputeUnits> units;  // none: the base comes back
        // Holds the value in upper case, whatever case was set, and keeps the spelling used: "cpu"
        // is logged as CPU, not CPU_ONLY. Empty means nothing may be logged.
        std::string line;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {"cpu", MLComputeUnits::cpuOnly, "VOCALITH_TEST_CU=CPU \u2192 MLComputeUnits.0"},
        {"CPU_ONLY", MLComputeUnits::cpuOnly, "VOCALITH_TEST_CU=CPU_ONLY \u2192 MLComputeUnits.0"},
        {"cpu_and_gpu", MLComputeUnits::cpuAndGPU, "VOCALITH_TEST_CU=CPU_AND_GPU \u2192 MLComputeUnits.1"},
        {"All", MLComputeUnits::all, "VOCALITH_TEST_CU=ALL \u2192 MLComputeUnits.2"},
        {"CPU_AND_NE", MLComputeUnits::cpuAndNeuralEngine, "VOCALITH_TEST_CU=CPU_AND_NE \u2192 MLComputeUnits.3"},
        {"gpu", std::nullopt, "Unknown value for VOCALITH_TEST_CU: GPU; ignoring"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env;
        env.set(variable, c.value);
        // Must be alive before the call, or its message would be missed.
        platform::log::ScopedCapture log;
        const auto configuration = computeUnitsOverride(variable, base, logger);
        if (c.units) {
            MLModelConfiguration expected;  // only the units: nothing else of the base
            expected.computeUnits = *c.units;
            EXPECT_EQ(configuration, expected) << c.line;
        } else {
            EXPECT_EQ(configuration, base) << c.line;
        }
        const auto messages = log.messages("ComputeUnitsTest");
        // Compares the full list, so an extra or repeated message fails too.
        EXPECT_EQ(messages, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}
