#pragma once
// Greedy RNN-T decoding over the encoder frames of one streaming chunk, with the prediction
// network's LSTM state and the last token carried from chunk to chunk. Stops at the model's
// end-of-utterance token and reports it. Runs a decoder and a joint network that picks the token,
// or one fused model that does both per step.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith {

class RnntDecoderError : public platform::ErrorKind<RnntDecoderError> {
public:
    enum class Case { missingOutput };
    static constexpr std::string_view domain = "Vocalith.RnntDecoderError";

    static RnntDecoderError missingOutput(std::string name);

    Case errorCase() const noexcept { return Case::missingOutput; }
    const std::string& outputName() const noexcept { return name_; }

private:
    explicit RnntDecoderError(std::string name);
    std::string name_;
};

struct DecodeResult {
    std::vector<std::int64_t> tokenIds;
    // Per token, the frame of the given encoder output that emitted it.
    std::vector<std::int64_t> tokenFrames;
    bool eouDetected = false;
    bool operator==(const DecodeResult&) const = default;
};

class RnntDecoder {
public:
    static constexpr std::int32_t blankId = 1026;
    static constexpr std::int32_t eouId = 1024;
    static constexpr int maxSymbolsPerStep = 2;
    static constexpr std::int64_t hiddenSize = 640;
    static constexpr std::int64_t layers = 1;

    // The fused model, when given, is used instead of the two others.
    RnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel, std::shared_ptr<platform::ml::MLModel> jointModel,
                std::shared_ptr<platform::ml::MLModel> fusedModel = nullptr);

    // Zero state, blank as the last token.
    void resetState();

    // Decodes frames skipFrames ..< min(T, validOutLen) of `encoderOutput` ([1, D, T], any
    // strides). The state and last token change only when the whole call succeeds: a failing
    // prediction leaves them as they were before the call. `timeOffset` is the caller's own frame
    // count; the result's frames stay relative to `encoderOutput`.
    DecodeResult decodeWithEOU(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                               std::int64_t timeOffset = 0, std::int64_t skipFrames = 0,
                               std::optional<std::int64_t> validOutLen = std::nullopt);

    const std::shared_ptr<platform::ml::MLModel>& decoderModel() const noexcept { return decoderModel_; }
    const std::shared_ptr<platform::ml::MLModel>& jointModel() const noexcept { return jointModel_; }
    const std::shared_ptr<platform::ml::MLModel>& fusedModel() const noexcept { return fusedModel_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& hState() const noexcept { return hState_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& cState() const noexcept { return cState_; }
    std::int32_t lastToken() const noexcept { return lastToken_; }

private:
    struct Step {
        std::int64_t token;
        std::shared_ptr<platform::ml::MLMultiArray> h, c;
    };
    Step predictStep(std::int32_t lastToken, const std::shared_ptr<platform::ml::MLMultiArray>& h,
                     const std::shared_ptr<platform::ml::MLMultiArray>& c);

    std::shared_ptr<platform::ml::MLModel> decoderModel_;
    std::shared_ptr<platform::ml::MLModel> jointModel_;
    std::shared_ptr<platform::ml::MLModel> fusedModel_;
    std::shared_ptr<platform::ml::MLMultiArray> hState_;
    std::shared_ptr<platform::ml::MLMultiArray> cState_;
    std::int32_t lastToken_ = blankId;

    // Inputs reused from step to step.
    std::shared_ptr<platform::ml::MLMultiArray> targets_;
    std::shared_ptr<platform::ml::MLMultiArray> targetLength_;
    std::shared_ptr<platform::ml::MLMultiArray> encoderStep_;
};

}  // namespace vocalith
