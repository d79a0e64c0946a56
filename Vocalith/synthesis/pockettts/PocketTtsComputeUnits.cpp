/*
 * Builds preset choices of compute units, fills absent choices with defaults, and gives units a
 * log label and whole choices a hash. Presets and hash cover five fields, whereas resolving covers
 * four and leaves mimiEncoder out.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsComputeUnits.h"

#include <cstdint>

namespace vocalith {

using platform::ml::MLComputeUnits;

PocketTtsComputeUnits PocketTtsComputeUnits::avoidNeuralEngine() {
    // Values follow field order, so the fourth, cpuOnly, is the Mimi decoder's.
    return {MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuOnly,
            MLComputeUnits::cpuAndGPU};
}

PocketTtsComputeUnits PocketTtsComputeUnits::uniform(Units units) { return {units, units, units, units, units}; }

PocketTtsComputeUnits::Resolved PocketTtsComputeUnits::resolvedUnits(PocketTtsModelPlacement placement) const {
    // Placement changes only flowLM's default; an explicit choice wins over it under either
    // placement.
    const auto flowDefault =
        placement == PocketTtsModelPlacement::ane ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::all;
    return {conditioner.value_or(MLComputeUnits::all), flowLM.value_or(flowDefault),
            flowDecoder.value_or(MLComputeUnits::all), mimiDecoder.value_or(MLComputeUnits::cpuOnly)};
}

std::string computeUnitsLabel(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly: return "cpuOnly";
        case MLComputeUnits::cpuAndGPU: return "cpuAndGPU";
        case MLComputeUnits::all: return "all";
        case MLComputeUnits::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
    }
    // Reached when the integer behind the enum matches no case, for example 42, which gives
    // "unknown(42)".
    return "unknown(" + std::to_string(static_cast<std::int32_t>(units)) + ")";
}

}  // namespace vocalith

std::size_t std::hash<vocalith::PocketTtsComputeUnits>::operator()(
    const vocalith::PocketTtsComputeUnits& units) const noexcept {
    // Per field in order: a presence marker, then the raw value of a present choice.
    std::size_t h = 0;
    const auto feed = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    for (const auto* field : {&units.conditioner, &units.flowLM, &units.flowDecoder, &units.mimiDecoder,
                              &units.mimiEncoder}) {
        // Without the marker, an absent field and a present one of raw value 0 could feed alike.
        feed(field->has_value());
        if (*field) feed(static_cast<std::size_t>(static_cast<std::int32_t>(**field)));
    }
    return h;
}
