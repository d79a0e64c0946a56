/*
 * Turns the encoder frames of one window into tokens with frame positions, durations and
 * confidences. decode saves the state tensors, runs decodeInPlace, and puts everything back if
 * that throws. Each round projects the prediction network's output into the joint input, asks the
 * joint model for a token and a duration, moves over blanks, and feeds an emitted token back to
 * the prediction network. All rounds share one set of buffers and one decision object, so a
 * duration has to be read before the next joint call. The caller's state is advanced, so windows
 * must be decoded in order.
 */
#include "Vocalith/recognition/asr/TdtDecoderV3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/TokenLanguageFilter.h"
#include "Vocalith/ml/ANEMemoryUtils.h"
#include "Vocalith/ml/ASRConstants.h"
#include "Vocalith/ml/MLMultiArrayExtensions.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionOptions;

namespace {

const std::string targetsName = "targets";
const std::string targetLengthName = "target_length";
const std::string hInName = "h_in";
const std::string cInName = "c_in";
const std::string hOutName = "h_out";
const std::string cOutName = "c_out";
const std::string decoderOutputName = "decoder";

// The prediction network's input for every decoder step of a call; the state tensors are read
// through the working state, so a replaced tensor is picked up.
class DecoderStepInput : public MLFeatureProvider {
public:
    DecoderStepInput(std::shared_ptr<MLMultiArray> targets, std::shared_ptr<MLMultiArray> targetLength,
                     const TdtDecoderState& state)
        : targets_(std::move(targets)), targetLength_(std::move(targetLength)), state_(state) {}

    std::set<std::string> featureNames() const override { return {targetsName, targetLengthName, hInName, cInName}; }
    std::optional<MLFeatureValue> featureValue(const std::string& name) const override {
        if (name == targetsName) return MLFeatureValue(targets_);
        if (name == targetLengthName) return MLFeatureValue(targetLength_);
        if (name == hInName) return MLFeatureValue(state_.hiddenState);
        if (name == cInName) return MLFeatureValue(state_.cellState);
        return std::nullopt;
    }

private:
    std::shared_ptr<MLMultiArray> targets_;
    std::shared_ptr<MLMultiArray> targetLength_;
    // Held by reference, so the state must outlive this object.
    const TdtDecoderState& state_;
};

// Clamps to 0..1: 1.2 becomes 1, -0.1 becomes 0, and NaN or infinity becomes 0. A single NaN would
// otherwise turn the hypothesis's running score into NaN for good.
float confidenceOf(float probability) {
    if (!std::isfinite(probability)) return 0;
    const float p = std::min(probability, 1.0f);
    return p < 0 ? 0 : p;
}

bool isPunctuation(std::int64_t token, const std::set<int>* ids) {
    // The range test comes before the narrowing cast; without it a token such as 4294967303 would
    // wrap to 7 and could match an id by accident.
    if (ids != nullptr) return token >= INT32_MIN && token <= INT32_MAX && ids->contains(static_cast<int>(token));
    return std::find(ASRConstants::punctuationTokens.begin(), ASRConstants::punctuationTokens.end(), token) !=
           ASRConstants::punctuationTokens.end();
}

// The state tensors' bytes, to put back when a call fails half-way.
struct TensorSnapshot {
    std::shared_ptr<MLMultiArray> array;
    std::vector<std::byte> bytes;

    explicit TensorSnapshot(const std::shared_ptr<MLMultiArray>& a) : array(a) {
        const auto* p = static_cast<const std::byte*>(a->dataPointer());
        bytes.assign(p, p + a->byteLength());
    }
    // Writes into the array captured at construction, even if the state has since been pointed at
    // another tensor.
    void restore() const { std::memcpy(array->dataPointer(), bytes.data(), bytes.size()); }
};

}  // namespace

TdtDecoderV3::TdtDecoderV3(ASRConfig config) : logger_("TDT"), config_(std::move(config)) {}

// Replaces whatever blankId the given configuration holds and keeps its other settings.
TdtDecoderV2::TdtDecoderV2(ASRConfig c) : config(std::move(c)) { config.tdtConfig.blankId = 1024; }

// Maps the joint model's duration class to a number of frames. With bins {0, 2, 4}, index 2 gives
// 4 frames and index 3 throws instead of reading past the vector.
std::int64_t TdtDecoderV3::durationBin(std::int64_t index) const {
    const auto& bins = config_.tdtConfig.durationBins;
    if (index < 0 || index >= static_cast<std::int64_t>(bins.size()))
        throw ASRError::processingFailed("Duration bin index out of range: " + std::to_string(index));
    return bins[static_cast<std::size_t>(index)];
}

TdtHypothesis TdtDecoderV3::decode(const TdtDecodeArguments& a, TdtDecoderState& state, std::stop_token stop) {
    if (!state.hiddenState || !state.cellState) throw ASRError::processingFailed("Decoder state has no tensors");
    // This copy keeps the token, cached output, time jump and tensor pointers, but it shares the
    // tensors themselves, so their numbers need the byte snapshots below.
    const TdtDecoderState entry = state;
    // Taken before anything can write into the tensors; only what a failure needs to undo.
    const TensorSnapshot hidden(state.hiddenState), cell(state.cellState);
    try {
        return decodeInPlace(a, state, stop);
    } catch (...) {
        // Bytes go back into the original tensors first, then the assignment points the state at
        // those tensors again. Both are needed, since a step may have overwritten a tensor or
        // replaced it.
        hidden.restore();
        cell.restore();
        state = entry;
        throw;
    }
}

// Runs in three stages: choose the first frame, search greedily up to L, and, for the last window,
// probe the end for leftover tokens. It may throw with the state half advanced, so it is called
// through decode, which undoes that.
TdtHypothesis TdtDecoderV3::decodeInPlace(const TdtDecodeArguments& a, TdtDecoderState& state, std::stop_token stop) {
    const TdtConfig& tdt = config_.tdtConfig;
    const std::int64_t blankId = tdt.blankId;

    auto emptyHypothesis = [&] {
        TdtHypothesis h;
        h.decState = state;
        return h;
    };
    // Tested before the null checks, so a window this short yields an empty result even without
    // models.
    if (a.encoderSequenceLength < 2) return emptyHypothesis();
    if (a.encoderOutput == nullptr || a.decoderModel == nullptr || a.jointModel == nullptr)
        throw ASRError::processingFailed("Decoder called without encoder output or models");

    const EncoderFrameView frameView(a.encoderOutput, a.encoderSequenceLength, config_.encoderHiddenSize);

    std::int64_t s = a.useTimeJump ? a.contextFrameAdjustment : a.startFrame;
    // A stored jump shifts the start: a jump of 3 with an adjustment of -1 starts at frame 2, and
    // a negative sum starts at 0. A jump and adjustment that are both 0 take the fixed start
    // instead. With useTimeJump off, the stored jump is ignored.
    if (a.useTimeJump && state.timeJump) {
        s = (*state.timeJump == 0 && a.contextFrameAdjustment == 0)
                ? 25
                : std::max<std::int64_t>(0, *state.timeJump + a.contextFrameAdjustment);
    }
    // The main search stops at the end of real audio: 100 audio frames in a sequence of 120 give L
    // = 100.
    const std::int64_t L = std::min(a.actualAudioFrames, a.encoderSequenceLength);
    // Nothing to read in this window; the state, including its time jump, stays as it came in.
    if (s >= L) return emptyHypothesis();

    // Buffers of the call, made once and reused by every step.
    auto targets = MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32);
    auto targetLength = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    // Each prediction step feeds exactly one token, so the length is set once and never changes.
    targetLength->data<std::int32_t>()[0] = 1;
    auto encoderStep =
        ANEMemoryUtils::createAlignedArray({1, config_.encoderHiddenSize, 1}, MLMultiArrayDataType::float32, true);
    auto decoderStep =
        ANEMemoryUtils::createAlignedArray({1, TdtDecoderState::hiddenSize, 1}, MLMultiArrayDataType::float32, true);
    const ReusableJointInputProvider inputProvider(encoderStep, decoderStep);
    const TdtJointOutputs jointOutputs = TdtJointOutputs::make();
    float* encoderStepPointer = encoderStep->data<float>();
    // Elements along the hidden axis need not be adjacent in an aligned array, so the stride is
    // taken from the array itself.
    const std::int64_t encoderStepStride = encoderStep->strides()[1];
    const DecoderStepInput decoderInput(targets, targetLength, state);
    MLPredictionOptions decoderOptions;
    TdtJointDecision decision;
    TokenLanguageScratch languageScratch;
    const bool includeTopK = a.language.has_value();
    const bool french = a.language && a.language->rawValue() == "fr";
    if (includeTopK) {
        decision.topKIds.reserve(64);
        decision.topKLogits.reserve(64);
        languageScratch.ids.reserve(64);
    }

    TdtHypothesis hyp;
    // The main search records at most maxTokensPerChunk tokens and the end probe at most
    // maxSymbolsPerStep, so the defaults reserve 150 + 10 = 160. Negative settings count as 0,
    // since casting them to size_t would ask for a huge reservation.
    const auto capacity = static_cast<std::size_t>(std::max<std::int64_t>(0, tdt.maxTokensPerChunk) +
                                                   std::max<std::int64_t>(0, tdt.maxSymbolsPerStep));
    for (auto* v : {&hyp.ySequence, &hyp.timestamps, &hyp.tokenDurations, &hyp.suppressedTokens, &hyp.suppressedTimestamps})
        v->reserve(capacity);
    hyp.tokenConfidences.reserve(capacity);

    const std::optional<std::int64_t> entryLastToken = state.lastToken;
    const std::shared_ptr<MLMultiArray> entryPredictorOutput = state.predictorOutput;
    const std::optional<std::int64_t> entryTimeJump = state.timeJump;

    // Runs the prediction network on `token`, writing its new state into the state tensors.
    auto runDecoderStep = [&](std::int64_t token) -> std::shared_ptr<MLMultiArray> {
        targets->data<std::int32_t>()[0] = static_cast<std::int32_t>(token);
        auto& backings = decoderOptions.outputBackings;
        auto h = backings.find(hOutName), c = backings.find(cOutName);
        // The backings name the current state tensors, so the network writes its new state there.
        // The map is rebuilt only when a pointer differs, which happens on the first step or after
        // update has adopted a different tensor.
        if (h == backings.end() || c == backings.end() || h->second != state.hiddenState || c->second != state.cellState)
            backings = {{hOutName, state.hiddenState}, {cOutName, state.cellState}};
        const auto result = a.decoderModel->prediction(decoderInput, decoderOptions);
        state.update(*result);
        auto out = result->featureValue(decoderOutputName);
        if (!out || !out->multiArrayValue()) throw ASRError::processingFailed("Invalid decoder output");
        return out->multiArrayValue();
    };
    auto projectPredictorOutput = [&](std::int64_t feedToken) {
        // A cached output is projected without touching the state tensors. Without one the network
        // runs on feedToken, which also advances those tensors.
        if (state.predictorOutput) {
            TdtModelInference::projectDecoderOutput(*state.predictorOutput, decoderStep);
        } else {
            const auto out = runDecoderStep(feedToken);
            TdtModelInference::projectDecoderOutput(*out, decoderStep);
        }
    };
    auto joint = [&](std::int64_t frame, bool applyHint) -> std::pair<std::int64_t, float> {
        modelInference_.runJointDecision(frameView, frame, *a.jointModel, encoderStepPointer, encoderStepStride,
                                         inputProvider, jointOutputs, includeTopK, decision);
        // The token and confidence are local copies that the hints below may change, while the
        // duration class stays in `decision` as the model gave it.
        std::int64_t token = decision.token;
        float confidence = confidenceOf(decision.probability);
        if (applyHint && decision.hasTopK) {
            // The hints run before the caller tests for a blank, so that test sees the adjusted
            // token. The French step comes second and works on the outcome of the first.
            applyScriptHint(token, confidence, decision.topKIds, decision.topKLogits, a.language, a.vocabulary,
                            blankId, languageScratch);
            if (french && a.vocabulary != nullptr)
                applyFrenchTokenFix(token, confidence, decision.topKIds, decision.topKLogits, *a.vocabulary, blankId);
        }
        return {token, confidence};
    };
    auto record = [&](std::int64_t token, std::int64_t globalFrame, float confidence, std::int64_t duration) {
        // With emitFromGlobalFrame at 500, a token at frame 499 is set aside and one at 500 is
        // kept. A suppressed token adds nothing to the score, but the loops still feed it to the
        // prediction network, so later tokens keep their context.
        if (!a.emitAllTokens && globalFrame < a.emitFromGlobalFrame) {
            hyp.suppressedTokens.push_back(token);
            hyp.suppressedTimestamps.push_back(globalFrame);
        } else {
            hyp.ySequence.push_back(token);
            hyp.timestamps.push_back(globalFrame);
            hyp.tokenConfidences.push_back(confidence);
            hyp.tokenDurations.push_back(duration);
            hyp.score += confidence;
        }
    };

    // A fresh state starts from zero tensors and the network primed with the blank.
    if (!state.lastToken && !state.predictorOutput) {
        // A fresh state that went through a window without emitting anything comes back with no
        // token and no cached output, yet its tensors have already taken in the blank. Zeroing
        // them keeps that blank from being counted twice.
        fill(*state.hiddenState, 0);
        fill(*state.cellState, 0);
        state.predictorOutput = runDecoderStep(blankId);
    }

    std::int64_t t = s;
    // c is the frame the joint model reads, held at L - 1 or below, while the time index itself
    // may run past L.
    std::int64_t c = std::min(s, L - 1);
    std::optional<std::int64_t> lastToken = state.lastToken;
    std::int64_t tokenCount = 0;
    std::int64_t symbolsAtFrame = 0;
    // No real frame index equals this value, so the next token starts a new count.
    constexpr std::int64_t noFrame = INT64_MIN;  // after a forced advance
    std::int64_t lastEmissionFrame = noFrame;

    while (t < L) {
        platform::checkCancellation(stop);
        projectPredictorOutput(lastToken.value_or(blankId));

        auto [token, confidence] = joint(c, true);
        std::int64_t d = durationBin(decision.durationIndex);
        if (token == blankId) {
            // A blank that lasts 0 frames would read the same frame with the same predictor output
            // again and never move on.
            if (d == 0) d = 1;
        } else if (d == 0 && lastEmissionFrame == t && symbolsAtFrame > 0) {
            // One zero-length token may stay on a frame; the next one there is stretched to 1
            // frame. Two such tokens at frame 5 are both stamped 5, and the search then goes on at
            // 6.
            d = 1;
        }
        std::int64_t next = t + d;
        c = std::min(next, L - 1);

        // Blanks move on without running the prediction network again.
        while (token == blankId && next < L) {
            // A blank of 3 frames at t = 10 moves to 13 and asks the joint model again with the
            // same predictor output, because only an emitted token changes that output.
            t = next;
            platform::checkCancellation(stop);
            std::tie(token, confidence) = joint(c, true);
            d = durationBin(decision.durationIndex);
            if (token == blankId && d == 0) d = 1;
            next = t + d;
            c = std::min(next, L - 1);
        }
        // Reaching L ends the search, and a token whose duration reaches L is not recorded here.
        // With L = 100, a token at 98 lasting 4 frames leaves t at 102.
        if (next >= L || token == blankId) {
            t = next;  // the final time index is where the next step would have read
            break;
        }

        // Counted before recording, so with a limit of 150 the 151st token is dropped and never
        // reaches the prediction network.
        if (++tokenCount > tdt.maxTokensPerChunk) break;
        // t is still the frame the token was read from; it moves to next only at the end of the
        // round. Frame 12 with an offset of 250 is stored as 262.
        record(token, t + a.globalFrameOffset, confidence, d);

        hyp.lastToken = token;
        // The output is cached for the next round's projection, so the network runs once per
        // emitted token.
        state.predictorOutput = runDecoderStep(token);
        lastToken = token;

        bool forceAdvance = false;
        // Counts tokens emitted on one frame. A limit of 1 or less forces an advance after the
        // first token; otherwise that token starts the count at 1.
        if (lastEmissionFrame == t) {
            if (++symbolsAtFrame >= tdt.maxSymbolsPerStep) forceAdvance = true;
        } else if (tdt.maxSymbolsPerStep <= 1) {
            forceAdvance = true;
        } else {
            symbolsAtFrame = 1;
            lastEmissionFrame = t;
        }
        if (forceAdvance) {
            // Adds one frame on top of the token's own duration without leaving the window. With a
            // limit of 2, a second token at frame 5 lasting 1 frame continues at 7, not 6.
            next = std::min(next + 1, L - 1);
            symbolsAtFrame = 0;
            lastEmissionFrame = noFrame;
            c = next;
        }
        t = next;
    }

    // The last window: look for tokens left at its end, cycling through the current position,
    // the last frame and the one before it, until enough blanks in a row.
    if (a.isLastChunk) {
        std::int64_t u = t;
        std::int64_t blanks = 0;
        std::int64_t feed = lastToken.value_or(blankId);
        const std::int64_t n = frameView.count;
        // Bounded twice: by maxSymbolsPerStep rounds in all and by a run of blanks. With the
        // defaults, five blanks in a row end it halfway through its 10 rounds.
        for (std::int64_t i = 0; i < tdt.maxSymbolsPerStep; ++i) {
            if (blanks >= tdt.consecutiveBlankLimit) break;
            platform::checkCancellation(stop);
            projectPredictorOutput(feed);
            // The clamps are needed because u may start past the end and L - 2 is negative when L
            // is 1. With n = L = 100 and u = 102, the three frames are 99, 99 and 98.
            const std::int64_t frames[3] = {std::min(n - 1, u), std::min(n - 1, L - 1),
                                            std::min(n - 1, std::max<std::int64_t>(0, L - 2))};
            // No language hints here: the model's own token is taken as it is.
            auto [token, confidence] = joint(frames[i % 3], false);
            std::int64_t d = durationBin(decision.durationIndex);
            if (token == blankId) {
                ++blanks;
            } else {
                // Stamped with the running position u, held at L - 1, not with the frame just
                // probed.
                record(token, std::min(L - 1, u) + a.globalFrameOffset, confidence, d);
                hyp.lastToken = token;
                state.predictorOutput = runDecoderStep(token);
                blanks = 0;
                lastToken = token;
                feed = token;
            }
            // Raised only after recording, so a stored duration may be 0 while u still moves on.
            if (d < 1) d = 1;
            u = std::min(u + d, L);
        }
        state.predictorOutput = nullptr;
    }

    state.predictorOutput = entryPredictorOutput;
    state.lastToken = lastToken;
    if (lastToken && isPunctuation(*lastToken, a.punctuationTokenIds)) state.predictorOutput = nullptr;
    // With L = 100 and t = 102 the jump is 2, and the next window skips its first 2 frames when
    // its adjustment is 0. No window follows the last one, so nothing is carried.
    state.timeJump = a.isLastChunk ? std::nullopt : std::optional<std::int64_t>(t - L);

    // A window that emitted nothing reports the token it was entered with.
    if (!hyp.lastToken) hyp.lastToken = entryLastToken;
    hyp.decState = TdtDecoderState{state.hiddenState, state.cellState, entryLastToken, entryPredictorOutput, entryTimeJump};
    return hyp;
}

}  // namespace vocalith
