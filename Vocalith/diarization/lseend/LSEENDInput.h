#pragma once
// The LS-EEND model's recurrent state and the feature provider of one step. The prediction's
// output backings write "probs" into the input's own buffer and every "_new" state output into the
// tensor of its input, so the state stays in place from step to step without a copy.

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "Vocalith/diarization/lseend/LSEENDError.h"
#include "Vocalith/diarization/lseend/LSEENDMetadata.h"
#include "platform/ml/MLFeatureValue.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

// Six float32 tensors; copies of the value share them, copy() makes independent ones.
struct LSEENDState {
    using Array = std::shared_ptr<platform::ml::MLMultiArray>;
    Array encRetKv;     // [encNLayers, 1, nHeads, headDim, headDim]
    Array encRetScale;  // [encNLayers, 1]
    Array encConvCache; // [encNLayers, 1, convKernelSize, nUnits]
    Array cnnWindow;    // [1, nUnits, 2 × convDelay]
    Array decRetKv;     // [decNLayers, maxNspks, nHeads, headDim, headDim]
    Array decRetScale;  // [decNLayers, 1]

    // Aligned, zeroed tensors; the metadata must have passed validate().
    explicit LSEENDState(const LSEENDMetadata& metadata);
    LSEENDState(Array encRetKv, Array encRetScale, Array encConvCache, Array cnnWindow, Array decRetKv,
                Array decRetScale);

    void reset();
    LSEENDState copy() const;
    void copyTo(LSEENDState& other) const;
};

class LSEENDInput : public platform::ml::MLFeatureProvider {
public:
    // A given state is used as it is (shared); else a zeroed one is made.
    LSEENDInput(const LSEENDMetadata& metadata, std::optional<LSEENDState> state);

    std::set<std::string> featureNames() const override;
    std::optional<platform::ml::MLFeatureValue> featureValue(const std::string& featureName) const override;

    // Checks both sizes before copying either; warmupFrames defaults to the mask's zeros.
    void loadInputs(std::span<const float> melFeatures, std::span<const float> decoderMask,
                    std::optional<int> warmupFrames = std::nullopt);
    void resetState() { state_.reset(); }
    void bindOutputBackings();

    const LSEENDState& state() const noexcept { return state_; }
    void setState(LSEENDState state);
    const std::shared_ptr<platform::ml::MLMultiArray>& melFeatures() const noexcept { return melFeatures_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& decoderMask() const noexcept { return decoderMask_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& outputProbs() const noexcept { return outputProbs_; }
    const platform::ml::MLPredictionOptions& predictionOptions() const noexcept { return predictionOptions_; }
    int warmupFrames() const noexcept { return warmupFrames_; }
    void setWarmupFrames(int frames) noexcept { warmupFrames_ = frames; }

private:
    LSEENDState state_;
    std::shared_ptr<platform::ml::MLMultiArray> melFeatures_;
    std::shared_ptr<platform::ml::MLMultiArray> decoderMask_;
    std::shared_ptr<platform::ml::MLMultiArray> outputProbs_;
    platform::ml::MLPredictionOptions predictionOptions_;
    int warmupFrames_ = 0;
};

// "Input size mismatch: new=<offered> expected=<count>".
LSEENDError inputSizeMismatch(std::size_t offered, std::int64_t expected);

}  // namespace vocalith
