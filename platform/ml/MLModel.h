#pragma once
// Loaded models: a compiled model folder (see MLModelManifest.h) run by the backend its manifest
// names, with Core ML's calls: load by folder and configuration, describe, predict (optionally into
// output backings), predict with a state, compile a package folder.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModelBackend.h"
#include "platform/ml/MLModelConfiguration.h"
#include "platform/ml/MLModelDescription.h"
#include "platform/ml/MLModelError.h"
#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLMultiArray.h"

namespace platform::ml {

struct MLPredictionOptions {
    // Arrays the prediction writes the named outputs into, in place. Each must have the output's
    // declared data type and a shape that fits the declared one.
    std::map<std::string, std::shared_ptr<MLMultiArray>> outputBackings;
};

namespace detail {
class ResultPool;
class StateMemoryPool;
struct OutputNames;
}  // namespace detail

// The state buffers of a stateful model, made by MLModel::makeState(). Every function of the same
// model file can use it. One prediction at a time uses a state; the state serialises them.
class MLState {
public:
    // Runs `body` with the named buffer, holding the state (so `body` must not predict with it);
    // throws std::out_of_range for a name the model lacks.
    void withMultiArray(const std::string& name, const std::function<void(MLMultiArray&)>& body);
    std::vector<std::string> names() const;

private:
    friend class MLModel;
    MLState(std::string modelIdentity, std::vector<MLFeatureSpec> specs,
            const std::shared_ptr<detail::StateMemoryPool>& memoryPool, bool zeroFill);

    std::string modelIdentity_;
    std::vector<MLFeatureSpec> specs_;
    std::vector<std::shared_ptr<MLMultiArray>> buffers_;
    std::unique_ptr<MLStateCache> cache_;  // what the backend kept of the buffers since its last call
    std::mutex mutex_;
};

// Time spent in predictions, summed over the process, so that a benchmark can subtract the model
// calls from a pipeline's latency. Off unless switched on: a prediction then pays one relaxed load;
// on, one clock pair and one atomic add.
class MLPredictionTiming {
public:
    static void setEnabled(bool enabled) noexcept;
    static bool isEnabled() noexcept;
    static std::chrono::nanoseconds total() noexcept;
    static void reset() noexcept;
};

namespace detail {
// Times the release of what a prediction made (its result, the output arrays the model layer
// allocated) toward MLPredictionTiming's total while that is on, whenever the caller lets them
// go: the release is part of the call. An outer timer covers the inner ones on its thread.
class PredictionReleaseTimer {
public:
    PredictionReleaseTimer() noexcept;
    ~PredictionReleaseTimer();
    PredictionReleaseTimer(const PredictionReleaseTimer&) = delete;
    PredictionReleaseTimer& operator=(const PredictionReleaseTimer&) = delete;

private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};
}  // namespace detail

class MLModel;

// A model's inputs, output backings and outputs held by declared position, for a caller that
// predicts with the same model frame after frame: the names are resolved once, here, and a
// prediction into the slots builds no result, so a call whose outputs have backings (or are arrays
// the backend keeps) allocates nothing. Inputs and backings are checked as prediction() checks a
// provider's features and MLPredictionOptions' backings, with the same errors.
class MLPredictionSlots {
public:
    // For this model alone, which outlives the slots.
    explicit MLPredictionSlots(const MLModel& model);

    // The declared position of an input or an output; none for a name the model lacks.
    std::optional<std::size_t> inputIndex(std::string_view name) const;
    std::optional<std::size_t> outputIndex(std::string_view name) const;
    std::size_t inputCount() const noexcept { return inputs_.size(); }
    const MLFeatureSpec& outputSpec(std::size_t index) const { return function_->outputs.at(index); }

    // An input left null fails the prediction as an input not given. Inputs stay until replaced or
    // let go: setting the array a slot already holds costs no reference count.
    void setInput(std::size_t index, const std::shared_ptr<MLMultiArray>& array) { inputs_.at(index) = array; }
    const std::shared_ptr<MLMultiArray>& input(std::size_t index) const { return inputs_.at(index); }
    // The array the prediction writes output `index` into, in place; null for none.
    void setBacking(std::size_t index, const std::shared_ptr<MLMultiArray>& array) { backings_.at(index) = array; }
    const std::shared_ptr<MLMultiArray>& backing(std::size_t index) const { return backings_.at(index); }
    // Puts `array` in as output `index`'s backing and hands back the one it replaces.
    std::shared_ptr<MLMultiArray> exchangeBacking(std::size_t index, std::shared_ptr<MLMultiArray> array) {
        return std::exchange(backings_.at(index), std::move(array));
    }
    // Output `index` of the last prediction (its backing when it has one); null when the backend
    // left it out.
    const std::shared_ptr<MLMultiArray>& output(std::size_t index) const { return outputs_.at(index); }
    // Let the outputs go, or the inputs and the outputs; the backings stay. An array the model layer
    // made for a prediction that goes here goes in that prediction's time (see MLPredictionTiming).
    void releaseOutputs() noexcept;
    void clear() noexcept;

private:
    friend class MLModel;
    static void release(std::span<std::shared_ptr<MLMultiArray>> slots) noexcept;

    std::shared_ptr<const detail::OutputNames> model_;  // the model's own, naming it
    const MLFunctionSpec* function_;
    std::vector<std::shared_ptr<MLMultiArray>> inputs_, backings_, outputs_;
};

class MLModel {
public:
    // Loads the compiled model folder (X.mlmodelc). Throws MLModelError: code io when the folder,
    // its coremldata.bin or its manifest is missing or invalid; generic for an unknown backend or
    // function, or when the backend refuses the model.
    static std::shared_ptr<MLModel> load(const std::filesystem::path& contentsOf,
                                         const MLModelConfiguration& configuration = {});
    // Whether the folder holds every file a load reads: coremldata.bin, a valid manifest and the
    // backend's file (non-empty). The backend is not run, so the answer is cheap and the same in a
    // process that has not registered it. This is what makes a cached model bundle complete.
    static bool hasCompleteFiles(const std::filesystem::path& contentsOf) noexcept;

    // Compiles a package folder (X.mlpackage: a manifest and the backend's files) into a compiled
    // folder X.mlmodelc in a new temporary folder, and returns its path. Throws MLModelError.
    static std::filesystem::path compileModel(const std::filesystem::path& at);

    const MLModelDescription& modelDescription() const noexcept { return description_; }
    const MLModelConfiguration& configuration() const noexcept { return configuration_; }
    const std::filesystem::path& url() const noexcept { return folder_; }
    // What the backend made of the folder, for the backend's own queries.
    const MLBackendModel& backendModel() const noexcept { return *backend_; }

    // Throws MLModelError (featureType for inputs or backings that do not fit the description;
    // generic, with the backend's error underneath, when the network fails). A stateful model
    // predicts only with a state.
    std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input,
                                                  const MLPredictionOptions& options = {}) const;
    std::shared_ptr<MLFeatureProvider> prediction(const MLFeatureProvider& input, MLState& state,
                                                  const MLPredictionOptions& options = {}) const;

    // The same into slots made for this model (MLModelError generic for slots of another model).
    void prediction(MLPredictionSlots& slots) const;
    void prediction(MLPredictionSlots& slots, MLState& state) const;

    // One prediction per item of the batch, in order; the first failure ends the call. Output
    // backings cannot serve a batch (every item would land in the same arrays) and are refused.
    std::shared_ptr<MLBatchProvider> predictions(const MLBatchProvider& fromBatch,
                                                 const MLPredictionOptions& options = {}) const;

    // A new state, every buffer zero-filled. Throws MLModelError for a model without states. The
    // model keeps the memory of its last released state and clears it for the next one: a large
    // state costs more to map afresh (the kernel zeroing and assembling huge pages) than to clear.
    std::shared_ptr<MLState> makeState() const;
    // As makeState(), but the memory of an earlier state is not cleared: the buffers hold
    // unspecified values of this model's states (zeros in fresh memory). For a caller that writes
    // every element of every buffer before the state's first prediction, touching each page once.
    std::shared_ptr<MLState> makeStateForOverwrite() const;

private:
    friend class MLPredictionSlots;
    MLModel() = default;
    std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input, MLState* state,
                                               const MLPredictionOptions& options) const;
    void predictInto(MLPredictionSlots& slots, MLState* state) const;
    // Checks the state, runs the backend and checks its outputs, writing them into their backings.
    void runBackend(std::span<const std::shared_ptr<MLMultiArray>> inputs,
                    std::span<const std::shared_ptr<MLMultiArray>> backings, MLState* state,
                    std::span<std::shared_ptr<MLMultiArray>> outputs) const;
    std::shared_ptr<MLState> newState(bool zeroFill) const;

    std::filesystem::path folder_;
    std::string identity_;
    MLModelConfiguration configuration_;
    MLModelManifest manifest_;
    MLFunctionSpec function_;
    MLModelDescription description_;
    std::shared_ptr<const MLBackendModel> backend_;
    std::shared_ptr<const detail::OutputNames> outputNames_;  // shared with the results
    std::shared_ptr<detail::ResultPool> resultPool_;
    std::shared_ptr<detail::StateMemoryPool> stateMemoryPool_;
};

}  // namespace platform::ml
