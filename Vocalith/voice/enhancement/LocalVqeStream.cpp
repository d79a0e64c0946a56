/*
 * Cuts mic and reference audio of any length into model-sized calls, carries the state tensors
 * from one call to the next, and returns the output with the model's delay removed. Enhancing,
 * flushing and resetting go through one gate, which admits a single operation at a time in arrival
 * order and clears the stream if the work throws. Inside it, samples queue in the pending buffers,
 * whole chunks go through the model, and the counters track what the caller is still owed. A flush
 * pays that remainder and leaves the stream fresh.
 */
#include <algorithm>
#include <cstring>
#include <numeric>

#include "Vocalith/voice/enhancement/LocalVqe.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// The output lags the input by this many samples. The amount dropped at the start and the padding
// added by a flush must both use it, or the ends no longer line up.
constexpr std::int64_t outputDelay = LocalVqeManager::outputDelaySamples;

// Null both when the input is absent and when it is not a multi-array. The pointer refers into the
// description, so it must not outlive it.
const platform::ml::MLFeatureDescription* arrayInput(const platform::ml::MLModelDescription& d, const std::string& name) {
    const auto it = d.inputDescriptionsByName.find(name);
    return it != d.inputDescriptionsByName.end() && it->second.multiArrayConstraint ? &it->second : nullptr;
}

// Returns exactly `count` values: a shorter array is padded with zeros, a longer one is cut. The
// sample counts of the stream rely on this fixed length.
std::vector<float> floatArray(const MLMultiArray& array, std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
    const std::int64_t m = std::min(array.count(), count);
    // Only packed float32 data can be copied as raw bytes; other types and strided layouts are
    // converted element by element.
    if (array.dataType() == MLMultiArrayDataType::float32 && array.isContiguous())
        std::memcpy(out.data(), array.dataPointer(), static_cast<std::size_t>(m) * sizeof(float));
    else
        for (std::int64_t i = 0; i < m; ++i) out[static_cast<std::size_t>(i)] = static_cast<float>(array[i]);
    return out;
}

}  // namespace

// Checks the model's whole interface before audio is accepted, so an unsuitable model fails here
// and not in the middle of a signal. The model must not be null.
LocalVqeStream::LocalVqeStream(std::shared_ptr<platform::ml::MLModel> model, int samplesPerCall)
    : model_(std::move(model)), samplesPerCall_(samplesPerCall) {
    const auto& description = model_->modelDescription();
    const auto* mic = arrayInput(description, "mic");
    const auto* ref = arrayInput(description, "ref");
    if (!mic || !ref) throw LocalVqeError::modelLoadingFailed("model lacks 'mic'/'ref' inputs");
    const auto& micShape = mic->multiArrayConstraint->shape;
    const auto& refShape = ref->multiArrayConstraint->shape;
    // The product of the dimensions: a shape of {1, 256} gives 1 * 1 * 256 = 256.
    const std::int64_t perCall = std::accumulate(micShape.begin(), micShape.end(), std::int64_t{1}, std::multiplies<>());
    // runModel copies samplesPerCall floats into each input array without further checks, so both
    // must hold exactly that many.
    if (perCall != samplesPerCall || refShape != micShape)
        throw LocalVqeError::modelLoadingFailed("model consumes " + std::to_string(perCall) + " samples per call, expected " +
                                                std::to_string(samplesPerCall));
    micInput_ = MLMultiArray::make(micShape, MLMultiArrayDataType::float32);
    refInput_ = MLMultiArray::make(refShape, MLMultiArrayDataType::float32);
    for (const auto& [name, input] : description.inputDescriptionsByName) {
        // rfind with position 0 is a prefix test. The input "in_calls" yields the state "calls",
        // which then needs an output "out_calls".
        if (name.rfind("in_", 0) != 0 || !input.multiArrayConstraint) continue;
        const std::string state = name.substr(3);
        if (!description.outputDescriptionsByName.count("out_" + state))
            throw LocalVqeError::modelLoadingFailed("state '" + state + "' has no matching output");
        stateNames_.push_back(state);
        stateShapes_[state] = input.multiArrayConstraint->shape;
    }
    if (stateNames_.empty()) throw LocalVqeError::modelLoadingFailed("model exposes no in_*/out_* state tensors");
    std::sort(stateNames_.begin(), stateNames_.end());
    states_ = makeZeroStates();
}

// Allocates new arrays instead of clearing the old ones, because after a call states_ holds the
// arrays the model returned.
std::map<std::string, std::shared_ptr<MLMultiArray>> LocalVqeStream::makeZeroStates() const {
    std::map<std::string, std::shared_ptr<MLMultiArray>> states;
    for (const auto& name : stateNames_)
        if (const auto it = stateShapes_.find(name); it != stateShapes_.end())
            states[name] = MLMultiArray::make(it->second, MLMultiArrayDataType::float32);  // zero-filled
    return states;
}

// Returns with the stream held, or throws CancellationError without holding it. Whoever returns
// normally must call releaseOperation once.
void LocalVqeStream::acquireOperation(const std::stop_token& stop) {
    std::unique_lock lock(operationMutex_);
    if (stop.stop_requested()) throw platform::CancellationError();
    if (!operationInProgress_) {
        operationInProgress_ = true;
        return;
    }
    // The queue keeps a pointer to this stack object, so it must be out of the queue before the
    // function ends: a grant pops it, and a stop erases it below.
    Waiter me;
    operationWaiters_.push_back(&me);
    operationChanged_.wait(lock, stop, [&] { return me.granted; });
    if (me.granted) return;  // handed over just as the stop came: the caller checks it next
    operationWaiters_.erase(std::find(operationWaiters_.begin(), operationWaiters_.end(), &me));
    throw platform::CancellationError();
}

std::size_t LocalVqeStream::waitingOperations() const {
    std::lock_guard lock(operationMutex_);
    return operationWaiters_.size();
}

// With someone waiting, operationInProgress_ stays true and ownership passes on directly, so a
// newcomer cannot slip in ahead of the queue.
void LocalVqeStream::releaseOperation() {
    std::lock_guard lock(operationMutex_);
    if (operationWaiters_.empty()) {
        operationInProgress_ = false;
        return;
    }
    operationWaiters_.front()->granted = true;  // straight to the next in line
    operationWaiters_.pop_front();
    // All waiters share one condition variable. Waking just one could pick a waiter without the
    // grant, and the granted one would sleep on.
    operationChanged_.notify_all();
}

template <class Work>
auto LocalVqeStream::holding(const std::stop_token& stop, Work&& work) {
    acquireOperation(stop);
    // Covers a grant that coincides with a stop. Without the release here, everyone still queued
    // would wait for ever. No work has run, so the stream's contents stay as they are.
    if (stop.stop_requested()) {
        releaseOperation();
        throw platform::CancellationError();
    }
    try {
        auto result = work();
        releaseOperation();
        return result;
    } catch (...) {
        // A throw can leave chunks that were already run still pending, or states from two
        // different calls. Clearing comes before the release, so the next operation never sees
        // that mixture.
        resetState();
        releaseOperation();
        throw;
    }
}

std::vector<float> LocalVqeStream::enhance(std::span<const float> mic, std::span<const float> reference,
                                           std::stop_token stop) {
    // Checked before joining the queue, so a mismatch neither waits nor clears the samples already
    // pending.
    if (mic.size() != reference.size())
        throw LocalVqeError::lengthMismatch(static_cast<std::int64_t>(mic.size()), static_cast<std::int64_t>(reference.size()));
    return holding(stop, [&] { return enhanceLocked(mic, reference, stop); });
}

std::vector<float> LocalVqeStream::flush(std::stop_token stop) {
    return holding(stop, [&] { return flushLocked(stop); });
}

void LocalVqeStream::reset(std::stop_token stop) {
    holding(stop, [&] {
        resetState();
        // holding stores the result of the work in a variable, so the work has to return a value.
        return 0;
    });
}

// Must run with the stream held. Empty states_ stands for zero states; the next model call
// allocates them.
void LocalVqeStream::resetState() {
    states_.clear();
    pendingMic_.clear();
    pendingRef_.clear();
    samplesIn_ = samplesOut_ = 0;
    leadingSamplesToDrop_ = outputDelay;
}

// Runs as many whole chunks as are pending and keeps the rest: with 600 samples and 256 per call
// it makes two calls and leaves 88.
void LocalVqeStream::runPending(std::vector<float>& out, const std::stop_token& stop) {
    std::size_t offset = 0;
    const auto step = static_cast<std::size_t>(samplesPerCall_);
    while (pendingMic_.size() - offset >= step) {
        const auto enhanced = runModel(pendingMic_.data() + offset, pendingRef_.data() + offset, stop);
        out.insert(out.end(), enhanced.begin(), enhanced.end());
        offset += step;
    }
    if (offset > 0) {
        pendingMic_.erase(pendingMic_.begin(), pendingMic_.begin() + static_cast<std::ptrdiff_t>(offset));
        pendingRef_.erase(pendingRef_.begin(), pendingRef_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

// May return less than it was given, or nothing. With 4096 per call and a delay of 256, 100
// samples return nothing and the next 3996 return 3840.
std::vector<float> LocalVqeStream::enhanceLocked(std::span<const float> mic, std::span<const float> reference,
                                                 const std::stop_token& stop) {
    pendingMic_.insert(pendingMic_.end(), mic.begin(), mic.end());
    pendingRef_.insert(pendingRef_.end(), reference.begin(), reference.end());
    samplesIn_ += static_cast<std::int64_t>(mic.size());
    std::vector<float> out;
    runPending(out, stop);
    return emit(std::move(out));
}

std::vector<float> LocalVqeStream::flushLocked(const std::stop_token& stop) {
    const std::int64_t owed = samplesIn_ - samplesOut_;
    if (owed < 1) {
        resetState();
        return {};
    }
    // Zeros after the input push its last samples through the model's delay.
    const auto pending = static_cast<std::int64_t>(pendingMic_.size());
    // Rounds pending plus delay up to whole chunks. With 100 pending, a delay of 256 and 256 per
    // call, (100 + 256 + 255) / 256 = 2 chunks, so the target is 512.
    const std::int64_t target = (pending + outputDelay + samplesPerCall_ - 1) / samplesPerCall_ * samplesPerCall_;
    pendingMic_.resize(static_cast<std::size_t>(target), 0.0f);
    pendingRef_.resize(static_cast<std::size_t>(target), 0.0f);
    std::vector<float> out;
    runPending(out, stop);
    out = emit(std::move(out));
    // The padding also produces output. After 100 samples at 4096 per call, 3840 remain once the
    // delay is dropped, and 100 of them are owed.
    if (static_cast<std::int64_t>(out.size()) > owed) out.resize(static_cast<std::size_t>(owed));
    resetState();
    return out;
}

// The delay may span several blocks: a block shorter than what is left to drop vanishes whole and
// the remainder carries over. Counting follows the drop, so samplesOut_ excludes the delay.
std::vector<float> LocalVqeStream::emit(std::vector<float> block) {
    if (leadingSamplesToDrop_ >= 1) {
        const auto n = std::min(static_cast<std::int64_t>(block.size()), leadingSamplesToDrop_);
        block.erase(block.begin(), block.begin() + n);
        leadingSamplesToDrop_ -= n;
    }
    samplesOut_ += static_cast<std::int64_t>(block.size());
    return block;
}

std::vector<float> LocalVqeStream::runModel(const float* mic, const float* reference, const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    if (states_.empty()) states_ = makeZeroStates();
    const auto n = static_cast<std::size_t>(samplesPerCall_);
    std::memcpy(micInput_->data<float>(), mic, n * sizeof(float));
    std::memcpy(refInput_->data<float>(), reference, n * sizeof(float));

    std::shared_ptr<platform::ml::MLFeatureProvider> result;
    try {
        std::map<std::string, std::shared_ptr<MLMultiArray>> inputs{{"mic", micInput_}, {"ref", refInput_}};
        for (const auto& name : stateNames_)
            if (const auto it = states_.find(name); it != states_.end()) inputs["in_" + name] = it->second;
        result = model_->prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception& e) {
        // A model failure that arrives after a stop is reported as a cancellation, not as a
        // processing error.
        if (stop.stop_requested()) throw platform::CancellationError();
        throw LocalVqeError::modelProcessingFailed(e.what());
    }
    // A result that is ready only after the stop is discarded; holding then clears the stream.
    if (stop.stop_requested()) throw platform::CancellationError();

    const auto arrayOf = [&](const std::string& name) -> std::shared_ptr<MLMultiArray> {
        const auto value = result->featureValue(name);
        return value ? value->multiArrayValue() : nullptr;
    };
    for (const auto& name : stateNames_) {
        auto next = arrayOf("out_" + name);
        if (!next) throw LocalVqeError::modelProcessingFailed("missing state output '" + name + "'");
        states_[name] = std::move(next);  // fed back as it is
    }
    const auto enhanced = arrayOf("enhanced");
    if (!enhanced) throw LocalVqeError::modelProcessingFailed("missing 'enhanced' output");
    return floatArray(*enhanced, samplesPerCall_);
}

}  // namespace vocalith
