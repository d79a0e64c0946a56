/*
 * Allocates and refills the tensors that one model step reads and writes. Construction adopts a
 * given state or makes a zeroed one, adds the feature, mask and probability buffers, and binds the
 * outputs; before a step loadInputs refreshes features and mask, and featureValue hands the
 * tensors out by name. The bindings hold the tensors themselves, so replacing the state needs a
 * new binding, while reset and copyTo write into existing tensors and leave the bindings valid.
 */
#include "Vocalith/diarization/lseend/LSEENDInput.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "Vocalith/ml/ANEMemoryUtils.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// The final true asks for zeroed memory, because a new stream must start from an all-zero state.
std::shared_ptr<MLMultiArray> zeroedAligned(std::vector<std::int64_t> shape) {
    return ANEMemoryUtils::createAlignedArray(std::move(shape), MLMultiArrayDataType::float32, true);
}

// A byte fill serves because 0.0f in float32 is all zero bits.
void zeroFill(MLMultiArray& a) { std::memset(a.dataPointer(), 0, a.byteLength()); }

// The contents are not zeroed, so the caller must overwrite the whole tensor, as copy() does
// through copyTo.
std::shared_ptr<MLMultiArray> sameShape(const MLMultiArray& a) {
    return ANEMemoryUtils::createAlignedArray(a.shape(), a.dataType(), false);
}

// Element by element into a plain (contiguous) tensor.
void copyInto(std::span<const float> values, MLMultiArray& tensor) {
    // The length comes from the span and is not checked against the tensor here; loadInputs
    // compares both counts first.
    std::memcpy(tensor.data<float>(), values.data(), values.size() * sizeof(float));
}

// These names must stay in step with the branches of featureValue: a name listed here without a
// branch there would yield nullopt.
const char* const inputNames[] = {"features", "valid_mask", "enc_kv", "enc_scale",
                                  "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale"};

}  // namespace

LSEENDError inputSizeMismatch(std::size_t offered, std::int64_t expected) {
    return LSEENDError::invalidInputSize("Input size mismatch: new=" + std::to_string(offered) +
                                         " expected=" + std::to_string(expected));
}

LSEENDState::LSEENDState(const LSEENDMetadata& m)
    : encRetKv(zeroedAligned({m.encNLayers, 1, m.nHeads, m.headDim(), m.headDim()})),
      encRetScale(zeroedAligned({m.encNLayers, 1})),
      encConvCache(zeroedAligned({m.encNLayers, 1, m.convKernelSize, m.nUnits})),
      cnnWindow(zeroedAligned({1, m.nUnits, 2 * m.convDelay})),
      decRetKv(zeroedAligned({m.decNLayers, m.maxNspks, m.nHeads, m.headDim(), m.headDim()})),
      decRetScale(zeroedAligned({m.decNLayers, 1})) {}

// Takes the six pointers over without looking at their shapes. None may be null, since reset and
// copyTo dereference them.
LSEENDState::LSEENDState(Array encRetKv, Array encRetScale, Array encConvCache, Array cnnWindow, Array decRetKv,
                         Array decRetScale)
    : encRetKv(std::move(encRetKv)),
      encRetScale(std::move(encRetScale)),
      encConvCache(std::move(encConvCache)),
      cnnWindow(std::move(cnnWindow)),
      decRetKv(std::move(decRetKv)),
      decRetScale(std::move(decRetScale)) {}

void LSEENDState::reset() {
    // Zeroes in place and keeps the tensors, so output bindings stay valid; other LSEENDState
    // values sharing these tensors are reset too.
    for (const auto* a : {&encRetKv, &encRetScale, &encConvCache, &cnnWindow, &decRetKv, &decRetScale}) zeroFill(**a);
}

LSEENDState LSEENDState::copy() const {
    LSEENDState out(sameShape(*encRetKv), sameShape(*encRetScale), sameShape(*encConvCache), sameShape(*cnnWindow),
                    sameShape(*decRetKv), sameShape(*decRetScale));
    copyTo(out);
    return out;
}

// The other state keeps its own tensors and only their values change, so an input already bound to
// them needs no new binding. Both states must come from the same geometry.
void LSEENDState::copyTo(LSEENDState& other) const {
    ANEMemoryUtils::strideAwareCopy(*encRetKv, *other.encRetKv);
    ANEMemoryUtils::strideAwareCopy(*encRetScale, *other.encRetScale);
    ANEMemoryUtils::strideAwareCopy(*encConvCache, *other.encConvCache);
    ANEMemoryUtils::strideAwareCopy(*cnnWindow, *other.cnnWindow);
    ANEMemoryUtils::strideAwareCopy(*decRetKv, *other.decRetKv);
    ANEMemoryUtils::strideAwareCopy(*decRetScale, *other.decRetScale);
}

// With chunkSize 10, subsampling 10 and contextSize 7 the features have 9 × 10 + 14 + 1 = 105
// frames. The probability buffer is left unzeroed because it is only an output.
LSEENDInput::LSEENDInput(const LSEENDMetadata& m, std::optional<LSEENDState> state)
    : state_(state ? std::move(*state) : LSEENDState(m)),
      melFeatures_(MLMultiArray::make({1, m.melFrames(), m.nMels}, MLMultiArrayDataType::float32)),
      decoderMask_(MLMultiArray::make({m.chunkSize}, MLMultiArrayDataType::float32)),
      outputProbs_(ANEMemoryUtils::createAlignedArray({1, m.chunkSize, m.maxSpeakers}, MLMultiArrayDataType::float32,
                                                      false)) {
    bindOutputBackings();
}

std::set<std::string> LSEENDInput::featureNames() const { return {std::begin(inputNames), std::end(inputNames)}; }

// Reads state_ at the time of the call, so after setState the new tensors are given out. An
// unknown name gives nullopt, not an error.
std::optional<platform::ml::MLFeatureValue> LSEENDInput::featureValue(const std::string& name) const {
    if (name == "features") return platform::ml::MLFeatureValue(melFeatures_);
    if (name == "valid_mask") return platform::ml::MLFeatureValue(decoderMask_);
    if (name == "enc_kv") return platform::ml::MLFeatureValue(state_.encRetKv);
    if (name == "enc_scale") return platform::ml::MLFeatureValue(state_.encRetScale);
    if (name == "enc_conv_cache") return platform::ml::MLFeatureValue(state_.encConvCache);
    if (name == "cnn_window") return platform::ml::MLFeatureValue(state_.cnnWindow);
    if (name == "dec_kv") return platform::ml::MLFeatureValue(state_.decRetKv);
    if (name == "dec_scale") return platform::ml::MLFeatureValue(state_.decRetScale);
    return std::nullopt;
}

void LSEENDInput::loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                             std::optional<int> warmupFrames) {
    // A refused call leaves the previous inputs and warm-up count as they were.
    if (static_cast<std::int64_t>(decoderMask.size()) != decoderMask_->count()) {
        throw inputSizeMismatch(decoderMask.size(), decoderMask_->count());
    }
    if (static_cast<std::int64_t>(melFeatures.size()) != melFeatures_->count()) {
        throw inputSizeMismatch(melFeatures.size(), melFeatures_->count());
    }
    copyInto(decoderMask, *decoderMask_);
    copyInto(melFeatures, *melFeatures_);
    // With nine zeros followed by a one the count is 9, and predict then skips nine rows. It skips
    // them from the front, so the zeros are expected to lead the mask.
    warmupFrames_ = warmupFrames ? *warmupFrames
                                 : static_cast<int>(std::count(decoderMask.begin(), decoderMask.end(), 0.0f));
}

void LSEENDInput::setState(LSEENDState state) {
    state_ = std::move(state);
    // Without this the next prediction would read the new tensors but write its state into the old
    // ones.
    bindOutputBackings();
}

void LSEENDInput::bindOutputBackings() {
    // Assigns the whole table, so binding again drops the references to earlier state tensors.
    predictionOptions_.outputBackings = {
        {"probs", outputProbs_},
        {"enc_kv_new", state_.encRetKv},
        {"enc_scale_new", state_.encRetScale},
        {"enc_conv_cache_new", state_.encConvCache},
        {"cnn_window_new", state_.cnnWindow},
        {"dec_kv_new", state_.decRetKv},
        {"dec_scale_new", state_.decRetScale},
    };
}

}  // namespace vocalith
