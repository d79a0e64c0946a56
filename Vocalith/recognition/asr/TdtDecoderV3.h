#pragma once
// Greedy token-and-duration transducer search over the encoder output of one window.
//
// The joint model combines one encoder frame with the prediction network's output for the last
// token and returns the best token, its probability and a duration class. A blank moves the time
// index on; a token is emitted, fed back to the prediction network, and moves the time index by
// its duration. The state carried between windows lives in TdtDecoderState.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

#include "Vocalith/recognition/asr/ASRConfig.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/TdtDecoderState.h"
#include "Vocalith/recognition/asr/TdtModelInference.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Language.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct TdtDecodeArguments {
    std::shared_ptr<platform::ml::MLMultiArray> encoderOutput;  // float32 [1, H, T] or [1, T, H]
    std::int64_t encoderSequenceLength = 0;
    std::int64_t actualAudioFrames = 0;  // frames that hold real, unpadded audio
    const platform::ml::MLModel* decoderModel = nullptr;
    const platform::ml::MLModel* jointModel = nullptr;
    std::int64_t contextFrameAdjustment = 0;
    bool isLastChunk = false;
    std::int64_t globalFrameOffset = 0;
    std::optional<Language> language;
    const AsrVocabulary* vocabulary = nullptr;
    const std::set<int>* punctuationTokenIds = nullptr;  // null: the default three ids
    std::int64_t emitFromGlobalFrame = 0;
    bool emitAllTokens = true;
    std::int64_t startFrame = 0;
    bool useTimeJump = true;
};

class TdtDecoderV3 {
public:
    explicit TdtDecoderV3(ASRConfig config);

    // Throws ASRError.processingFailed outside the configured bins.
    std::int64_t durationBin(std::int64_t index) const;

    // Decodes one window, advancing `decoderState`. On any error the state is left exactly as it
    // was before the call (tensor contents included), so that the caller can retry or go on.
    TdtHypothesis decode(const TdtDecodeArguments& arguments, TdtDecoderState& decoderState,
                         std::stop_token stop = {});

    const ASRConfig& config() const noexcept { return config_; }

private:
    TdtHypothesis decodeInPlace(const TdtDecodeArguments& arguments, TdtDecoderState& decoderState,
                                std::stop_token stop);

    AppLogger logger_;
    ASRConfig config_;
    TdtModelInference modelInference_;
};

// The decoder for model sets whose blank id is 1024.
struct TdtDecoderV2 {
    explicit TdtDecoderV2(ASRConfig config);
    TdtDecoderV3 decoder() const { return TdtDecoderV3(config); }

    ASRConfig config;
};

}  // namespace vocalith
