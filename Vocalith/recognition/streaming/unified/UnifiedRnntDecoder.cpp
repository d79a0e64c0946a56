/*
 * Picks tokens greedily: the joint model is asked about an encoder frame until it answers blank or
 * the per-frame cap is reached, and a token other than blank goes through the prediction network
 * before the next question. What is carried between calls is the last token together with the LSTM
 * state from before that token was consumed, so decode starts by replaying that token. Decoding
 * works on locals and assigns the three state members together at its end. Ranges must therefore
 * be decoded in stream order, with reset between streams.
 */
#include "Vocalith/recognition/streaming/unified/UnifiedRnntDecoder.h"

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/EncoderFrameView.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/recognition/streaming/unified/UnifiedFeatureProviders.h"

namespace vocalith {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::shared_ptr<MLMultiArray> zeroState(const UnifiedConfig& config) {
    return MLMultiArray::make({config.decoderLayers, 1, config.decoderHidden}, MLMultiArrayDataType::float32);
}

}  // namespace

UnifiedRnntDecoder::UnifiedRnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                                       std::shared_ptr<platform::ml::MLModel> jointDecisionModel, UnifiedConfig config)
    : decoderModel_(std::move(decoderModel)), jointDecisionModel_(std::move(jointDecisionModel)), config_(config) {
    reset();
}

void UnifiedRnntDecoder::reset() {
    // Both arrays exist before either member is replaced, so a failing creation leaves the old
    // state whole.
    auto h = zeroState(config_);
    auto c = zeroState(config_);
    hState_ = std::move(h);
    cState_ = std::move(c);
    // Blank doubles as the start symbol: the first decode runs the prediction network on it with
    // the zero state.
    lastToken_ = static_cast<std::int32_t>(config_.blankIdx);
}

UnifiedRnntDecoder::DecoderOutputs UnifiedRnntDecoder::runDecoder(std::int32_t token,
                                                                  const std::shared_ptr<MLMultiArray>& hState,
                                                                  const std::shared_ptr<MLMultiArray>& cState) const {
    auto targets = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    targets->data<std::int32_t>()[0] = token;
    auto targetLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    targetLength->data<std::int32_t>()[0] = 1;
    const UnifiedDecoderFeatureProvider input(std::move(targets), std::move(targetLength), hState, cState);
    const auto output = compatPrediction(*decoderModel_, input);
    DecoderOutputs out{multiArrayOutput(*output, "decoder"), multiArrayOutput(*output, "h_out"),
                       multiArrayOutput(*output, "c_out")};
    if (!out.decoder || !out.hOut || !out.cOut) throw ASRError::processingFailed("Unified decoder failed");
    return out;
}

std::shared_ptr<MLMultiArray> UnifiedRnntDecoder::encoderFrame(const std::shared_ptr<MLMultiArray>& encoderOutput,
                                                               std::int64_t frame) {
    const auto& shape = encoderOutput->shape();
    if (shape.size() != 3) throw ASRError::processingFailed("Invalid encoder output shape: " + platform::ml::describeShape(shape));
    const EncoderFrameView view(encoderOutput, shape[2], shape[1]);
    auto step = MLMultiArray::make({1, shape[1], 1}, MLMultiArrayDataType::float32);
    view.copyFrame(frame, step->data<float>(), 1);
    return step;
}

std::vector<UnifiedRnntDecoder::Emission> UnifiedRnntDecoder::decode(const std::shared_ptr<MLMultiArray>& encoderOutput,
                                                                     std::int64_t startFrame, std::int64_t endFrame,
                                                                     std::int64_t frameOffset) {
    std::int32_t token = lastToken_;
    auto hIn = hState_;
    auto cIn = cState_;
    // Rebuilds the decoder output the previous call ended with. If that call emitted 5 and then 7,
    // the stored token is 7 and the stored state is the one 5 produced, so running 7 here gives
    // the output the next joint question needs.
    auto step = runDecoder(token, hIn, cIn);
    // An empty range yields no tokens and leaves the stored state alone, because the commit at the
    // end is not reached.
    if (startFrame == endFrame) return {};

    const auto& shape = encoderOutput->shape();
    // The rank is tested first because the last operand reads shape[2]. endFrame is exclusive, so
    // it may equal the frame count.
    if (shape.size() != 3 || startFrame < 0 || startFrame > endFrame || endFrame > shape[2])
        throw ASRError::processingFailed("Encoder frame range out of bounds: [" + std::to_string(startFrame) + ", " +
                                         std::to_string(endFrame) + ") of " + platform::ml::describeShape(shape));
    // One checked view for the whole range; each frame is copied once, not per symbol.
    const EncoderFrameView view(encoderOutput, endFrame, shape[1]);
    const std::int64_t hidden = shape[1];

    std::vector<Emission> emissions;
    for (std::int64_t t = startFrame; t < endFrame; ++t) {
        auto enc = MLMultiArray::make({1, hidden, 1}, MLMultiArrayDataType::float32);
        view.copyFrame(t, enc->data<float>(), 1);
        // Bounds the work on a frame that keeps answering with tokens: with a cap of 10 it gives
        // 10 tokens, then decoding moves on to the next frame with the state reached so far.
        for (std::int64_t symbol = 0; symbol < config_.maxSymbolsPerFrame; ++symbol) {
            const UnifiedJointDecisionFeatureProvider input(enc, step.decoder);
            const auto output = compatPrediction(*jointDecisionModel_, input);
            const auto tokenId = multiArrayOutput(*output, "token_id");
            if (!tokenId || tokenId->count() < 1)
                throw ASRError::processingFailed("Unified joint decision missing token_id");
            const auto k = static_cast<std::int32_t>(tokenId->value(0));
            // Blank leaves step untouched, so the next frame is asked with the same decoder output
            // and no prediction-network run is spent.
            if (k == config_.blankIdx) break;
            const auto tokenProb = multiArrayOutput(*output, "token_prob");
            // Unlike token_id, the probability is optional: without it the token is still emitted,
            // with 0.
            const float p = tokenProb && tokenProb->count() > 0 ? static_cast<float>(tokenProb->value(0)) : 0.0f;
            emissions.push_back({k, frameOffset + t, p});
            auto next = runDecoder(k, step.hOut, step.cOut);
            // hIn and cIn must take the state that k was run from before step is overwritten; k
            // and that state form the pair the next call replays.
            hIn = step.hOut;
            cIn = step.cOut;
            step = std::move(next);
            token = k;
        }
    }
    lastToken_ = token;
    hState_ = std::move(hIn);
    cState_ = std::move(cIn);
    return emissions;
}

}  // namespace vocalith
