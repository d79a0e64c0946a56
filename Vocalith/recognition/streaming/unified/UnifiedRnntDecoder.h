#pragma once
// Greedy RNN-T decoding of a range of unified encoder frames with the one-step LSTM decoder and
// the joint decision (best token and its probability). The prediction network's state lives on
// from call to call and is stored only when a call succeeds: a failed call leaves it as it was,
// so a retry decodes from the same state.

#include <cstdint>
#include <memory>
#include <vector>

#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class UnifiedRnntDecoder {
public:
    struct Emission {
        std::int64_t token = 0;
        std::int64_t frame = 0;  // global encoder frame
        float prob = 0;
        bool operator==(const Emission&) const = default;
    };

    struct DecoderOutputs {
        std::shared_ptr<platform::ml::MLMultiArray> decoder, hOut, cOut;
    };

    // Zero state and the blank as last token; array creation errors pass.
    UnifiedRnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                       std::shared_ptr<platform::ml::MLModel> jointDecisionModel, UnifiedConfig config);

    void reset();

    // Decodes local frames [startFrame, endFrame) of a float32 [1, D, T] encoder output; emitted
    // frames are frameOffset + local frame. A range outside the output is refused with
    // ASRError.processingFailed.
    std::vector<Emission> decode(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                                 std::int64_t startFrame, std::int64_t endFrame, std::int64_t frameOffset);

    // One prediction-network step.
    DecoderOutputs runDecoder(std::int32_t token, const std::shared_ptr<platform::ml::MLMultiArray>& hState,
                              const std::shared_ptr<platform::ml::MLMultiArray>& cState) const;
    // A float32 [1, D, 1] copy of local frame `frame`.
    static std::shared_ptr<platform::ml::MLMultiArray> encoderFrame(
        const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput, std::int64_t frame);

    const std::shared_ptr<platform::ml::MLModel>& decoderModel() const noexcept { return decoderModel_; }
    const std::shared_ptr<platform::ml::MLModel>& jointDecisionModel() const noexcept { return jointDecisionModel_; }
    const UnifiedConfig& config() const noexcept { return config_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& hState() const noexcept { return hState_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& cState() const noexcept { return cState_; }
    std::int32_t lastToken() const noexcept { return lastToken_; }

private:
    std::shared_ptr<platform::ml::MLModel> decoderModel_, jointDecisionModel_;
    UnifiedConfig config_;
    std::shared_ptr<platform::ml::MLMultiArray> hState_, cState_;
    std::int32_t lastToken_ = 0;
};

}  // namespace vocalith
