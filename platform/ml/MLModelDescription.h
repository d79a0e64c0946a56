#pragma once
// What a loaded model declares: its inputs, outputs and state buffers with their types and shapes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLMultiArray.h"

namespace platform::ml {

// A dimension below 1 (written -1 in a manifest) takes any size at prediction time.
struct MLMultiArrayConstraint {
    std::vector<std::int64_t> shape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    bool operator==(const MLMultiArrayConstraint&) const = default;
};

struct MLStateConstraint {
    std::vector<std::int64_t> bufferShape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    bool operator==(const MLStateConstraint&) const = default;
};

struct MLFeatureDescription {
    std::string name;
    MLFeatureType type = MLFeatureType::multiArray;
    std::optional<MLMultiArrayConstraint> multiArrayConstraint;  // inputs and outputs
    std::optional<MLStateConstraint> stateConstraint;            // states
    bool operator==(const MLFeatureDescription&) const = default;
};

struct MLModelDescription {
    std::map<std::string, MLFeatureDescription> inputDescriptionsByName;
    std::map<std::string, MLFeatureDescription> outputDescriptionsByName;
    std::map<std::string, MLFeatureDescription> stateDescriptionsByName;
    // Every function of the file, and the one this model runs.
    std::vector<std::string> functionNames;
    std::string functionName;
    bool operator==(const MLModelDescription&) const = default;
};

}  // namespace platform::ml
