#pragma once
// The manifest of a model folder, "model.json". Every model folder of the project, stand-in sets
// included, is laid out as:
//
//   X.mlmodelc/            a compiled model (X.mlpackage is the same without coremldata.bin; see
//     coremldata.bin         MLModel::compileModel); its content is not read, only its presence
//     model.json             this manifest
//     model.pt               the backend's own files, if any (here: the TorchScript backend's)
//
// model.json:
//
//   {
//     "formatVersion": 1,                  // required, 1
//     "backend": "torchscript",            // required: a backend registered by name
//                                          //   "scripted": C++ code registered with registerScriptedModel
//                                          //   "torchscript": libtorch (platform/ml/torch)
//     "file": "model.pt",                  // the backend's file in the folder (torchscript: default model.pt)
//     "script": "joint-emits-token",       // scripted: the registered name (default: the folder's stem)
//     "inputs":  [ {"name": "x", "dataType": "float16", "shape": [1, 80, -1]} ],
//     "outputs": [ {"name": "y", "dataType": "float32", "shape": [1, 80]} ],
//     "states":  [ {"name": "k_cache0", "dataType": "float16", "shape": [512, 1024]} ],
//     "functions": {                       // instead of top-level inputs/outputs, for a model
//       "prefill":  {"inputs": [...], "outputs": [...]},   // with several functions; they share
//       "generate": {"inputs": [...], "outputs": [...]}    // the states
//     },
//     "defaultFunction": "generate",       // loaded when the configuration names none
//     "metadata": {"creatorDefined": {"config": "{...}"}}  // text to text
//   }
//
// dataType is one of "float16", "float32", "float64", "int32". A dimension of -1 takes any size.
// No shape (fixed dimensions, each enumerated shape, the upper bounds of size ranges) may hold
// more than maxArrayElements elements (2^28: 1 GiB of float32, well above the largest state or
// array of the project's models), and the states together no more than maxStateBytes bytes, so
// that a manifest cannot make a load zero-fill gigabytes.
// An input or output may narrow its open dimensions with "enumeratedShapes": [[1, 80, 100],
// [1, 80, 200]] (the shape must be one of them) or "sizeRanges": [[1, 1000], [1, -1]] (one range
// per dimension, -1 for no upper bound).
// A model without "functions" has one function, "main". A model with "states" is stateful: it
// predicts only with an MLState made by MLModel::makeState().
//
// TorchScript: the function "main" runs the module's forward method, any other function the
// exported method of the same name. Arguments are the inputs in declared order, then the states in
// declared order (updated in place); the result is one tensor, a tuple or list of tensors in
// declared output order, or a dict from output name to tensor. float16 arrays cross the boundary
// as float32 tensors (float16 states are copied in and back on every call; float32 states are
// updated in place).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/MLModelDescription.h"
#include "platform/ml/MLMultiArray.h"

namespace platform::ml {

struct MLFeatureSpec {
    MLFeatureSpec() = default;
    MLFeatureSpec(std::string name, MLMultiArrayDataType dataType, std::vector<std::int64_t> shape,
                  MLMultiArrayShapeConstraint shapeConstraint = {})
        : name(std::move(name)), dataType(dataType), shape(std::move(shape)), shapeConstraint(std::move(shapeConstraint)) {}

    std::string name;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    std::vector<std::int64_t> shape;
    MLMultiArrayShapeConstraint shapeConstraint;
    bool operator==(const MLFeatureSpec&) const = default;

    // True when an array of `actual` shape is acceptable for this feature.
    bool accepts(const std::vector<std::int64_t>& actual) const;
};

struct MLFunctionSpec {
    std::string name;
    std::vector<MLFeatureSpec> inputs;
    std::vector<MLFeatureSpec> outputs;
    bool operator==(const MLFunctionSpec&) const = default;
};

struct MLModelManifest {
    static constexpr const char* fileName = "model.json";
    static constexpr const char* compiledMarkerName = "coremldata.bin";
    static constexpr const char* mainFunction = "main";
    static constexpr std::int64_t maxArrayElements = std::int64_t(1) << 28;
    // All states of a model together (1 GiB).
    static constexpr std::int64_t maxStateBytes = std::int64_t(1) << 30;

    int formatVersion = 1;
    std::string backend;
    std::optional<std::string> file;
    std::optional<std::string> script;
    std::vector<MLFunctionSpec> functions;  // one "main" unless the manifest lists functions
    bool hasFunctionTable = false;          // written as "functions" rather than top-level inputs/outputs
    std::optional<std::string> defaultFunction;
    std::vector<MLFeatureSpec> states;
    std::optional<std::map<std::string, std::string>> creatorDefinedMetadata;

    bool operator==(const MLModelManifest&) const = default;

    // Parses and checks a manifest; throws MLModelError (code io) naming `origin` and the fault.
    static MLModelManifest parse(const std::string& json, const std::string& origin = "model.json");
    static MLModelManifest read(const std::filesystem::path& folder);
    std::string toJson() const;

    // The file in the folder the backend reads its model from: "file", or "model.pt" for the
    // TorchScript backend; none for a model that lives in code (scripted).
    std::optional<std::string> backendFile() const;

    // The function `name` names, or the default one when none is given; nullptr when absent.
    const MLFunctionSpec* function(const std::optional<std::string>& name) const;

    // Writes model.json and coremldata.bin into `folder` (created as needed): a compiled model
    // folder, once the backend's files are beside them.
    void writeCompiledModel(const std::filesystem::path& folder) const;
};

}  // namespace platform::ml
