/*
 * Walks a chunk's encoder frames in order, copying each into a reused input array and asking the
 * networks for tokens until a blank, the symbol limit or the end of utterance. The LSTM state and
 * last token are worked on as local copies and stored at the successful exits. The input arrays
 * are members rewritten at each step, so one decoder must not run two calls at the same time.
 */
#include "Vocalith/recognition/streaming/RnntDecoder.h"

#include <algorithm>
#include <cstdint>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/EncoderFrameView.h"
#include "Vocalith/ml/MLModelCompat.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The base class is initialized before name_, so the message is built before the string is moved
// from.
RnntDecoderError::RnntDecoderError(std::string name)
    : ErrorKind(std::string(domain), 0, "RNNT decoder missing expected output: " + name), name_(std::move(name)) {}

RnntDecoderError RnntDecoderError::missingOutput(std::string name) { return RnntDecoderError(std::move(name)); }

namespace {

std::shared_ptr<MLMultiArray> zeroState() {
    return MLMultiArray::make({RnntDecoder::layers, 1, RnntDecoder::hiddenSize}, MLMultiArrayDataType::float32);
}

std::shared_ptr<MLMultiArray> requiredArray(const platform::ml::MLFeatureProvider& out, const std::string& name) {
    auto array = multiArrayOutput(out, name);
    if (!array) throw RnntDecoderError::missingOutput(name);
    return array;
}

// Takes the id from the first element of an array or from a plain int64 value. An empty array or
// another type counts as a missing output.
std::int64_t tokenOf(const platform::ml::MLFeatureProvider& out) {
    const auto value = out.featureValue("token_id");
    if (!value) throw RnntDecoderError::missingOutput("token_id");
    double token = 0;
    if (const auto& array = value->multiArrayValue(); array && array->count() > 0)
        token = array->value(0);
    else if (value->type() == platform::ml::MLFeatureType::int64)
        token = static_cast<double>(value->int64Value());
    else
        throw RnntDecoderError::missingOutput("token_id");
    // The token becomes the next step's int32 input.
    if (!(token >= INT32_MIN && token <= INT32_MAX))
        throw ASRError::processingFailed("Invalid token id from the joint network");
    // The cast is defined because the range test is negated as a whole: NaN fails both comparisons
    // and is rejected too.
    return static_cast<std::int64_t>(token);
}

// The last time step of a [1, H, U] prediction-network output, as a [1, H, 1] view.
std::shared_ptr<MLMultiArray> lastStep(const std::shared_ptr<MLMultiArray>& decoder) {
    const auto& shape = decoder->shape();
    if (shape.size() != 3 || shape[2] < 2) return decoder;
    const auto& strides = decoder->strides();
    // Keeping the strides lets the view pick one step per hidden unit without copying. With U = 3
    // it starts two time strides in, and its last dimension has length 1.
    return MLMultiArray::makeView(decoder, (shape[2] - 1) * strides[2], {shape[0], shape[1], 1}, strides);
}

}  // namespace

RnntDecoder::RnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                         std::shared_ptr<platform::ml::MLModel> jointModel,
                         std::shared_ptr<platform::ml::MLModel> fusedModel)
    : decoderModel_(std::move(decoderModel)), jointModel_(std::move(jointModel)), fusedModel_(std::move(fusedModel)) {
    resetState();
    targets_ = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    targetLength_ = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    // Stays 1, because the prediction network gets a single token per step.
    targetLength_->data<std::int32_t>()[0] = 1;
}

// New arrays are made instead of clearing the old ones, so a holder of an earlier hState() or
// cState() pointer keeps its values.
void RnntDecoder::resetState() {
    hState_ = zeroState();
    cState_ = zeroState();
    lastToken_ = blankId;
}

// Expects the current frame in encoderStep_. The new state is returned and not stored, which lets
// the caller drop it after a blank or a failure.
RnntDecoder::Step RnntDecoder::predictStep(std::int32_t lastToken, const std::shared_ptr<MLMultiArray>& h,
                                           const std::shared_ptr<MLMultiArray>& c) {
    targets_->data<std::int32_t>()[0] = lastToken;
    if (fusedModel_) {
        const MLDictionaryFeatureProvider input(std::map<std::string, MLFeatureValue>{
            {"targets", targets_}, {"h_in", h}, {"c_in", c}, {"encoder_step", encoderStep_}});
        const auto out = fusedModel_->prediction(input);
        const auto token = tokenOf(*out);
        return {token, requiredArray(*out, "h_out"), requiredArray(*out, "c_out")};
    }
    const MLDictionaryFeatureProvider decoderInput(std::map<std::string, MLFeatureValue>{
        {"targets", targets_}, {"target_length", targetLength_}, {"h_in", h}, {"c_in", c}});
    // The prediction network runs first because the joint network takes its output together with
    // the encoder frame.
    const auto decoded = decoderModel_->prediction(decoderInput);
    const auto decoderStep = lastStep(requiredArray(*decoded, "decoder"));
    auto hOut = requiredArray(*decoded, "h_out");
    auto cOut = requiredArray(*decoded, "c_out");
    const MLDictionaryFeatureProvider jointInput(
        std::map<std::string, MLFeatureValue>{{"encoder_step", encoderStep_}, {"decoder_step", decoderStep}});
    const auto joint = jointModel_->prediction(jointInput);
    return {tokenOf(*joint), std::move(hOut), std::move(cOut)};
}

DecodeResult RnntDecoder::decodeWithEOU(const std::shared_ptr<MLMultiArray>& encoderOutput, std::int64_t timeOffset,
                                        std::int64_t skipFrames, std::optional<std::int64_t> validOutLen) {
    (void)timeOffset;  // frames stay relative to the given output
    if (!encoderOutput) throw ASRError::processingFailed("Missing encoder output");
    const auto& shape = encoderOutput->shape();
    if (shape.size() != 3)
        throw ASRError::processingFailed("Invalid encoder output shape: " + platform::ml::describeShape(shape));
    const std::int64_t frames = shape[2];
    const std::int64_t hidden = shape[1];
    // With 10 frames, a valid length of 7 gives 7, -1 gives 0, and 12 or none gives 10.
    const std::int64_t end = validOutLen && *validOutLen < frames ? std::max<std::int64_t>(*validOutLen, 0) : frames;
    DecodeResult result;
    skipFrames = std::max<std::int64_t>(skipFrames, 0);
    // With nothing to decode, the result is empty and the carried state stays as it was.
    if (end <= skipFrames) return result;

    const EncoderFrameView view(encoderOutput, end, hidden);
    if (!encoderStep_ || encoderStep_->shape()[1] != hidden)
        encoderStep_ = MLMultiArray::make({1, hidden, 1}, MLMultiArrayDataType::float32);
    // Taken only after the array may have been replaced for a new hidden size; an earlier pointer
    // would refer to the old array.
    float* step = encoderStep_->data<float>();

    // Emissions change these copies; they become the decoder's state only when the call succeeds.
    auto h = hState_;
    auto c = cState_;
    std::int32_t last = lastToken_;
    // Moves the local state away, so it may run only once, just before returning.
    auto commit = [&] {
        hState_ = std::move(h);
        cState_ = std::move(c);
        lastToken_ = last;
    };
    for (std::int64_t t = skipFrames; t < end; ++t) {
        view.copyFrame(t, step, 1);
        // Several tokens may come from one frame, each prediction using the state left by the one
        // before. The limit keeps a model that never answers blank from looping forever: 4 frames
        // give at most 8 tokens.
        for (int symbols = 0; symbols < maxSymbolsPerStep;) {
            auto next = predictStep(last, h, c);
            // Tested before the token is recorded, so the end marker appears in neither the result
            // nor lastToken_. The remaining frames are not decoded.
            if (next.token == eouId) {
                result.eouDetected = true;
                commit();
                return result;
            }
            // The state returned with a blank is dropped, as the prediction network advances only
            // on emitted tokens. The next frame starts from the same token and state.
            if (next.token == blankId) break;
            result.tokenIds.push_back(next.token);
            result.tokenFrames.push_back(t);
            // Cannot overflow, since tokenOf() has already limited the id to the int32 range.
            last = static_cast<std::int32_t>(next.token);
            h = std::move(next.h);
            c = std::move(next.c);
            ++symbols;
        }
    }
    commit();
    return result;
}

}  // namespace vocalith
