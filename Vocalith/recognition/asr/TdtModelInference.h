#pragma once
// One joint step of the decoder, and the projection of the prediction network's output into the
// joint model's input, without allocating per step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/EncoderFrameView.h"
#include "Vocalith/recognition/asr/ReusableJointInputProvider.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct TdtJointDecision {
    std::int64_t token = 0;
    float probability = 0;
    std::int64_t durationIndex = 0;
    // The candidates, when requested and the model gives them. Kept as vectors (with a flag rather
    // than optionals) so that one decision object is reused across steps without allocating.
    bool hasTopK = false;
    std::vector<std::int64_t> topKIds;
    std::vector<float> topKLogits;
};

struct TdtJointOutputs {
    std::shared_ptr<platform::ml::MLMultiArray> tokenId;      // int32 [1, 1, 1]
    std::shared_ptr<platform::ml::MLMultiArray> tokenProb;    // float32 [1, 1, 1]
    std::shared_ptr<platform::ml::MLMultiArray> duration;     // int32 [1, 1, 1]

    static TdtJointOutputs make();
};

class TdtModelInference {
public:
    // Copies frame `frameIndex` into the encoder step, predicts with the joint model into the
    // output arrays, and reads the decision into `decision`. Throws ASRError.processingFailed for
    // malformed outputs; the model's own errors pass unchanged.
    void runJointDecision(const EncoderFrameView& frameView, std::int64_t frameIndex,
                          const platform::ml::MLModel& jointModel, float* encoderStepPointer,
                          std::int64_t encoderStepStride, const ReusableJointInputProvider& inputProvider,
                          const TdtJointOutputs& outputs, bool includeTopK, TdtJointDecision& decision);

    // Copies the 640 values of the network's output "decoder" ([1, 1, 640] or [1, 640, 1]) into
    // `into` (float32 [1, 640, 1]), or a new aligned array when none is given; returns it.
    static std::shared_ptr<platform::ml::MLMultiArray> projectDecoderOutput(
        const platform::ml::MLMultiArray& output, std::shared_ptr<platform::ml::MLMultiArray> into = nullptr);

    // The named output as numbers, or none when absent or not a multi-array; another data type is
    // ASRError.processingFailed.
    static std::optional<std::vector<std::int64_t>> int32Output(const std::string& name,
                                                                const platform::ml::MLFeatureProvider& from);
    static std::optional<std::vector<float>> float32Output(const std::string& name,
                                                           const platform::ml::MLFeatureProvider& from);

    // Used for the joint predictions; its backings are the call's output arrays.
    platform::ml::MLPredictionOptions predictionOptions;
};

}  // namespace vocalith
