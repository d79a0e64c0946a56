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

// Sizes one dimension may take; an upper bound of -1 means unbounded.
struct MLSizeRange {
    std::int64_t lowerBound = 1;
    std::int64_t upperBound = -1;
    bool operator==(const MLSizeRange&) const = default;
};

// Core ML's raw numbers.
enum class MLMultiArrayShapeConstraintType : std::int32_t { unspecified = 1, enumerated = 2, range = 3 };

// Which shapes a flexible feature accepts beyond its declared shape: one of a list, or a range per
// dimension.
struct MLMultiArrayShapeConstraint {
    std::vector<std::vector<std::int64_t>> enumeratedShapes;
    std::vector<MLSizeRange> sizeRangeForDimension;

    MLMultiArrayShapeConstraintType type() const noexcept {
        if (!enumeratedShapes.empty()) return MLMultiArrayShapeConstraintType::enumerated;
        if (!sizeRangeForDimension.empty()) return MLMultiArrayShapeConstraintType::range;
        return MLMultiArrayShapeConstraintType::unspecified;
    }
    bool operator==(const MLMultiArrayShapeConstraint&) const = default;
};

// A dimension below 1 (written -1 in a manifest) takes any size at prediction time, within the
// shape constraint when there is one.
struct MLMultiArrayConstraint {
    MLMultiArrayConstraint() = default;
    MLMultiArrayConstraint(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                           MLMultiArrayShapeConstraint shapeConstraint = {})
        : shape(std::move(shape)), dataType(dataType), shapeConstraint(std::move(shapeConstraint)) {}

    std::vector<std::int64_t> shape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    MLMultiArrayShapeConstraint shapeConstraint;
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
    // The creator-defined metadata (text to text); absent when the model has none.
    std::optional<std::map<std::string, std::string>> creatorDefinedMetadata;
    // Every function of the file, and the one this model runs.
    std::vector<std::string> functionNames;
    std::string functionName;
    bool operator==(const MLModelDescription&) const = default;
};

}  // namespace platform::ml
