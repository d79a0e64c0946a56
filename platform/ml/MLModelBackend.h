#pragma once
// The interface between MLModel and the engines that run networks. A backend registers a loader
// under the name that manifests give in "backend"; MLModel checks inputs, outputs, backings and
// states against the manifest before and after the backend runs, so a backend sees only arrays of
// the declared types and shapes.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/MLModelConfiguration.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLMultiArray.h"

namespace platform::ml {

struct MLBackendLoadRequest {
    const std::filesystem::path& folder;
    const MLModelManifest& manifest;
    const MLFunctionSpec& function;
    const MLModelConfiguration& configuration;
};

// What a backend keeps of a state between its calls, such as converted copies of the buffers, so
// that a step of a large model does not convert its whole cache twice. The state asks it to write
// back and drops it before the caller reads or writes the buffers.
class MLStateCache {
public:
    virtual ~MLStateCache() = default;
    virtual void writeBack(const std::vector<std::shared_ptr<MLMultiArray>>& buffers) = 0;
};

struct MLBackendCall {
    const MLFunctionSpec& function;
    const std::vector<MLFeatureSpec>& stateSpecs;
    // In declared order, of the declared types; shapes fit the declared ones.
    std::span<const std::shared_ptr<MLMultiArray>> inputs;
    // The state buffers in declared order, to update in place; null for a stateless model.
    const std::vector<std::shared_ptr<MLMultiArray>>* states;
    // Per declared output: the caller's array to write into, or null.
    std::span<const std::shared_ptr<MLMultiArray>> backings;
    // The state's slot for the backend's cache (see MLStateCache); null for a stateless model. The
    // buffers in `states` are current only while it is empty.
    std::unique_ptr<MLStateCache>* stateCache = nullptr;
};

class MLBackendModel {
public:
    virtual ~MLBackendModel() = default;
    // Sets every declared output, in declared order, in `outputs` (one empty slot per output).
    // An output with a backing may be the backing itself, already written; any other array is
    // copied into the backing.
    virtual void predict(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs) const = 0;
    // Whether an output that predict() leaves empty is absent from the result rather than an
    // error: scripted stand-ins of a model whose result lacks a declared feature.
    virtual bool mayLeaveOutputsOut() const noexcept { return false; }
};

using MLBackendLoader = std::function<std::shared_ptr<const MLBackendModel>(const MLBackendLoadRequest&)>;

// Replaces any loader of the same name. Thread-safe.
void registerMLModelBackend(const std::string& name, MLBackendLoader loader);
std::vector<std::string> registeredMLModelBackends();
MLBackendLoader findMLModelBackend(const std::string& name);

}  // namespace platform::ml
