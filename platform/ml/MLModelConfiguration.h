#pragma once
// How a model is to be loaded. The compute units are kept and logged; on this platform every
// model runs on the CPU.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ml {

// Core ML's raw numbers (messages print them).
enum class MLComputeUnits : std::int32_t { cpuOnly = 0, cpuAndGPU = 1, all = 2, cpuAndNeuralEngine = 3 };

std::string_view computeUnitsName(MLComputeUnits units) noexcept;

struct MLModelConfiguration {
    MLComputeUnits computeUnits = MLComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;
    // For a model with several functions: the one to load; none loads the default function.
    std::optional<std::string> functionName;

    bool operator==(const MLModelConfiguration&) const = default;
};

}  // namespace platform::ml
