#pragma once
// Per-model compute-unit overrides; an absent field takes its placement's default when the store
// loads the model.

#include <cstddef>
#include <optional>
#include <string>

#include "Vocalith/registry/PocketTtsPrecision.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

struct PocketTtsComputeUnits {
    using Units = platform::ml::MLComputeUnits;

    std::optional<Units> conditioner;
    std::optional<Units> flowLM;
    std::optional<Units> flowDecoder;
    std::optional<Units> mimiDecoder;
    std::optional<Units> mimiEncoder;

    struct Resolved {
        Units conditioner, flowLM, flowDecoder, mimiDecoder;
        bool operator==(const Resolved&) const = default;
    };

    // Every field absent (the keyword `default` in the original naming).
    static PocketTtsComputeUnits defaultUnits() { return {}; }
    // Nothing on the Neural Engine; the Mimi decoder on the CPU alone.
    static PocketTtsComputeUnits avoidNeuralEngine();
    static PocketTtsComputeUnits uniform(Units units);

    // The four generation models' units under `gpu` and `ane` (other placements read as `gpu`).
    Resolved resolvedUnits(PocketTtsModelPlacement placement) const;

    bool operator==(const PocketTtsComputeUnits&) const = default;
};

// The store's log text for a choice; "unknown(<raw>)" for a raw value of no case.
std::string computeUnitsLabel(platform::ml::MLComputeUnits units);

}  // namespace vocalith

template <>
struct std::hash<vocalith::PocketTtsComputeUnits> {
    std::size_t operator()(const vocalith::PocketTtsComputeUnits& units) const noexcept;
};
