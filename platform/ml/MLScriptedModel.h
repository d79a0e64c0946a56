#pragma once
// Models written in C++ for tests that need exact outputs (a joint network that emits a chosen
// token at a chosen frame, a detector with a known probability curve). A folder whose manifest
// says "backend": "scripted" runs the function registered under its "script" name.
//
//   registerScriptedModel("doubler", [](ScriptedCall& call) {
//       const auto& x = call.input("x");
//       auto y = call.output("y");
//       for (std::int64_t i = 0; i < x.count(); ++i) y->setValue(i, 2 * x[i]);
//   });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ml/MLModelBackend.h"
#include "platform/ml/MLModelManifest.h"

namespace platform::ml {

class ScriptedCall {
public:
    ScriptedCall(const MLBackendCall& call, std::span<std::shared_ptr<MLMultiArray>> outputs);

    const std::string& functionName() const noexcept { return call_.function.name; }
    // A declared input; throws std::out_of_range for another name.
    const MLMultiArray& input(const std::string& name) const;
    // A state buffer; throws std::out_of_range for another name or a stateless model.
    MLMultiArray& state(const std::string& name) const;
    // The array for output `name`: the caller's backing when there is one, else a new zero-filled
    // array of the declared shape (give `shape` when the declared one has open dimensions).
    std::shared_ptr<MLMultiArray> output(const std::string& name, std::vector<std::int64_t> shape = {});
    // Hands over an array of one's own for output `name`; a shape given to output() or an array
    // handed over may have zero-length dimensions where the declared one is open.
    void setOutput(const std::string& name, std::shared_ptr<MLMultiArray> array);
    // Leaves output `name` out of this call's result, as a model whose result lacks a declared
    // feature. Any other output left unset fails the prediction.
    void leaveOut(const std::string& name);
    bool isLeftOut(std::size_t output) const noexcept { return output < leftOut_.size() && leftOut_[output]; }

private:
    std::size_t outputIndex(const std::string& name) const;

    const MLBackendCall& call_;
    std::span<std::shared_ptr<MLMultiArray>> outputs_;
    std::vector<bool> leftOut_;  // by output, made by the first leaveOut()
};

using ScriptedModelFunction = std::function<void(ScriptedCall& call)>;

// Replaces any script of the same name. Thread-safe; models already loaded keep their script.
void registerScriptedModel(const std::string& name, ScriptedModelFunction function);
// The script registered under `name`, or null: to register one that wraps it.
std::shared_ptr<const ScriptedModelFunction> registeredScriptedModel(const std::string& name);

// A compiled model folder whose one function ("main") runs `script`, with the given features.
void writeScriptedModel(const std::filesystem::path& folder, const std::string& script,
                        std::vector<MLFeatureSpec> inputs, std::vector<MLFeatureSpec> outputs,
                        std::vector<MLFeatureSpec> states = {});

}  // namespace platform::ml
