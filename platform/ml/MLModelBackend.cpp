/*
 * Keeps one process-wide registry of backend loaders and scripted functions, and supplies the
 * "scripted" backend, whose models run a registered C++ function. Loading goes from a backend name
 * to its loader; the scripted loader then looks up its function, which must be registered by then.
 * At prediction the function gets a ScriptedCall, which finds arrays by name in lists kept in
 * declared order. One mutex guards both maps and is not held while a loader or scripted function
 * runs.
 */
#include "platform/ml/MLModelBackend.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/ml/MLModelError.h"
#include "platform/ml/MLScriptedModel.h"

namespace platform::ml {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, MLBackendLoader> backends;
    std::map<std::string, std::shared_ptr<const ScriptedModelFunction>> scripts;
};

// Declared ahead because registry() takes its address, while its body calls registry().
std::shared_ptr<const MLBackendModel> loadScripted(const MLBackendLoadRequest& request);

// The object is never deleted, so the maps stay usable in static destructors. Initialisation runs
// once even when threads race for the first call, so the built-in entry needs no lock.
Registry& registry() {
    static Registry* r = [] {
        auto* r = new Registry;
        r->backends.emplace("scripted", &loadScripted);
        return r;
    }();
    return *r;
}

class ScriptedBackendModel : public MLBackendModel {
public:
    explicit ScriptedBackendModel(std::shared_ptr<const ScriptedModelFunction> f) : function_(std::move(f)) {}
    void predict(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs) const override {
        ScriptedCall scripted(call, outputs);
        (*function_)(scripted);
        // An output marked as left out ends up null even if the function also gave it an array;
        // one that is null without the mark is an error.
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (scripted.isLeftOut(i)) outputs[i] = nullptr;
            else if (!outputs[i])
                throw MLModelError(MLModelErrorCode::generic,
                                   "No value for output \"" + call.function.outputs[i].name + "\"");
        }
    }
    bool mayLeaveOutputsOut() const noexcept override { return true; }

private:
    std::shared_ptr<const ScriptedModelFunction> function_;
};

// Without a "script" entry the folder name minus its extension is the key: "Echo.mlmodelc" looks
// up "Echo".
std::shared_ptr<const MLBackendModel> loadScripted(const MLBackendLoadRequest& request) {
    const std::string name = request.manifest.script.value_or(request.folder.stem().string());
    std::shared_ptr<const ScriptedModelFunction> function;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().scripts.find(name);
        // Sharing the pointer keeps this model on the function found now, even if the name is
        // registered again later.
        if (it != registry().scripts.end()) function = it->second;
    }
    if (!function)
        throw MLModelError(MLModelErrorCode::generic, "No scripted model is registered as \"" + name +
                                                          "\" (needed by " + request.folder.string() + ")");
    return std::make_shared<ScriptedBackendModel>(std::move(function));
}

}  // namespace

void registerMLModelBackend(const std::string& name, MLBackendLoader loader) {
    std::lock_guard lock(registry().mutex);
    registry().backends[name] = std::move(loader);
}

std::vector<std::string> registeredMLModelBackends() {
    std::lock_guard lock(registry().mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry().backends) names.push_back(entry.first);
    return names;
}

// Returns a copy, so the caller runs the loader after the lock is released. loadScripted() takes
// the same non-recursive mutex and would deadlock if called under it. An unknown name gives an
// empty function, to be tested before use.
MLBackendLoader findMLModelBackend(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().backends.find(name);
    return it == registry().backends.end() ? MLBackendLoader() : it->second;
}

void registerScriptedModel(const std::string& name, ScriptedModelFunction function) {
    auto shared = std::make_shared<const ScriptedModelFunction>(std::move(function));
    std::lock_guard lock(registry().mutex);
    registry().scripts[name] = std::move(shared);
}

std::shared_ptr<const ScriptedModelFunction> registeredScriptedModel(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    const auto it = registry().scripts.find(name);
    return it == registry().scripts.end() ? nullptr : it->second;
}

void writeScriptedModel(const std::filesystem::path& folder, const std::string& script,
                        std::vector<MLFeatureSpec> inputs, std::vector<MLFeatureSpec> outputs,
                        std::vector<MLFeatureSpec> states) {
    MLModelManifest manifest;
    manifest.backend = "scripted";
    manifest.script = script;
    MLFunctionSpec main;
    main.name = MLModelManifest::mainFunction;
    main.inputs = std::move(inputs);
    main.outputs = std::move(outputs);
    manifest.functions = {main};
    manifest.states = std::move(states);
    manifest.writeCompiledModel(folder);
}

// ---- ScriptedCall ----

ScriptedCall::ScriptedCall(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs)
    : call_(call), outputs_(outputs) {}

const MLMultiArray& ScriptedCall::input(const std::string& name) const {
    for (std::size_t i = 0; i < call_.function.inputs.size(); ++i)
        if (call_.function.inputs[i].name == name) return *call_.inputs[i];
    throw std::out_of_range("The model has no input \"" + name + "\"");
}

// A stateless call has null states and ends in the same exception as an unknown name.
MLMultiArray& ScriptedCall::state(const std::string& name) const {
    if (call_.states)
        for (std::size_t i = 0; i < call_.stateSpecs.size(); ++i)
            if (call_.stateSpecs[i].name == name) return *(*call_.states)[i];
    throw std::out_of_range("The model has no state \"" + name + "\"");
}

std::size_t ScriptedCall::outputIndex(const std::string& name) const {
    for (std::size_t i = 0; i < call_.function.outputs.size(); ++i)
        if (call_.function.outputs[i].name == name) return i;
    throw std::out_of_range("The model has no output \"" + name + "\"");
}

// The first call settles the array: the caller's backing if there is one, else a new array. Later
// calls return that same array, and `shape` is then ignored, as it is with a backing.
std::shared_ptr<MLMultiArray> ScriptedCall::output(const std::string& name, std::vector<std::int64_t> shape) {
    const std::size_t i = outputIndex(name);
    if (!outputs_[i]) {
        const auto& spec = call_.function.outputs[i];
        if (call_.backings[i]) {
            outputs_[i] = call_.backings[i];
        } else {
            // An empty `shape` means the declared one, whose open dimensions (-1) cannot be
            // allocated. For a declared {1, -1}, no shape throws, while {1, 0} passes this check
            // because a given dimension may be zero.
            const bool declared = shape.empty();
            if (declared) shape = spec.shape;
            for (auto d : shape)
                if (d < (declared ? 1 : 0))
                    throw std::invalid_argument("Output \"" + name + "\" has open dimensions: give its shape");
            outputs_[i] = MLMultiArray::make(std::move(shape), spec.dataType);
        }
    }
    return outputs_[i];
}

// Replaces whatever output() made or took from the backing; a null array counts as no value when
// predict() checks.
void ScriptedCall::setOutput(const std::string& name, std::shared_ptr<MLMultiArray> array) {
    outputs_[outputIndex(name)] = std::move(array);
}

void ScriptedCall::leaveOut(const std::string& name) {
    const std::size_t i = outputIndex(name);
    // Sized on first use; later calls resize to the same length and so keep earlier marks.
    leftOut_.resize(outputs_.size());
    leftOut_[i] = true;
}

}  // namespace platform::ml
