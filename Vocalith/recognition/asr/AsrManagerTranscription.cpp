// The recognizer's decoding core: window inference, empty-decode recovery and sliding-window
// chunks.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/AsrText.h"
#include "Vocalith/recognition/asr/TdtDecoderV3.h"
#include "Vocalith/recognition/asr/WindowSeamReconciliation.h"
#include "Vocalith/ml/ASRConstants.h"
#include "Vocalith/ml/MLArrayCache.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;

namespace {

constexpr std::int64_t samplesPerFrame = ASRConstants::samplesPerEncoderFrame;

// Rounds up, so a partly filled last frame counts: 16,000 samples are 12.5 frames and give 13, and
// 0 samples give 0.
std::int64_t framesFor(std::int64_t samples) {
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) / 1280.0));
}

std::string joinedSorted(const std::set<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The encoder's input: the preprocessor's output when it has every declared input, else the
// declared inputs taken from the output or, failing that, from the preprocessor's input.
std::shared_ptr<MLFeatureProvider> makeEncoderInput(const MLModel& encoder,
                                                    const std::shared_ptr<MLFeatureProvider>& preprocessorOutput,
                                                    const MLFeatureProvider& preprocessorInput) {
    const auto& declared = encoder.modelDescription().inputDescriptionsByName;
    const bool complete = std::all_of(declared.begin(), declared.end(), [&](const auto& entry) {
        return preprocessorOutput->featureValue(entry.first).has_value();
    });
    // The output is passed through as it is, with no new provider, so it may also carry features
    // the encoder does not declare. The dictionary built below holds declared inputs only.
    if (complete) return preprocessorOutput;
    std::map<std::string, MLFeatureValue> features;
    for (const auto& [name, description] : declared) {
        if (auto v = preprocessorOutput->featureValue(name)) {
            features.emplace(name, *v);
        } else if (auto fallback = preprocessorInput.featureValue(name)) {
            // The preprocessor's output takes precedence; its input is consulted only for a name
            // the output lacks, such as a length the encoder wants in audio samples.
            features.emplace(name, *fallback);
        } else {
            throw ASRError::processingFailed("Missing required encoder input: " + name + ". Available inputs: " +
                                             joinedSorted(preprocessorOutput->featureNames()) + ", fallback inputs: " +
                                             joinedSorted(preprocessorInput.featureNames()));
        }
    }
    return std::make_shared<MLDictionaryFeatureProvider>(std::move(features));
}

// Tells the encoder that every mel frame is valid.
std::shared_ptr<MLFeatureProvider> applyFullMelLength(const std::shared_ptr<MLFeatureProvider>& input) {
    auto mel = input->featureValue("mel");
    auto melLength = input->featureValue("mel_length");
    // Input without both arrays, or with a mel array that is not three-dimensional, is returned
    // unchanged, so the policy then has no effect instead of failing the decode.
    if (!mel || !mel->multiArrayValue() || !melLength || !melLength->multiArrayValue() ||
        mel->multiArrayValue()->shape().size() != 3)
        return input;
    const auto& lengthArray = *melLength->multiArrayValue();
    // The length goes into a new array of the same shape and type, which leaves the preprocessor's
    // own output untouched. The value is the mel array's third dimension: a shape of [1, 80, 1500]
    // gives 1500.
    auto full = MLMultiArray::make(lengthArray.shape(), lengthArray.dataType());
    full->setValue(0, static_cast<double>(mel->multiArrayValue()->shape()[2]));
    std::map<std::string, MLFeatureValue> features;
    for (const auto& name : input->featureNames()) {
        if (auto v = input->featureValue(name)) features.emplace(name, *v);
    }
    // Has to follow the copy loop, which has just put the old length under the same name.
    features["mel_length"] = MLFeatureValue(full);
    return std::make_shared<MLDictionaryFeatureProvider>(std::move(features));
}

// Returns null both when the feature is missing and when it is not an array, so callers need a
// single check.
std::shared_ptr<MLMultiArray> arrayNamed(const MLFeatureProvider& from, const std::string& name) {
    auto v = from.featureValue(name);
    return v ? v->multiArrayValue() : nullptr;
}

// Recognises a cancellation thrown directly and one wrapped as a cause inside another platform
// error. The second case matters when a lower layer reports the stop as a failure of its own. `e`
// must hold an exception, since a null pointer cannot be rethrown.
bool isCancellation(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (const platform::Error& error) {
        return error.chainContains(platform::CancellationError().domain());
    } catch (...) {
        return false;
    }
}

}  // namespace

WindowInferenceResult AsrManager::executeMLInference(const WindowInferenceArguments& arguments,
                                                     TdtDecoderState& decoderState, std::stop_token stop) {
    // The snapshot holds shared pointers, so a cleanup() or a new install on another thread cannot
    // free the models while this window runs.
    const Installed m = installed();
    // Filled in by runWindow() through a reference instead of being returned, so the array can go
    // back to the shared cache even when a later step throws.
    std::shared_ptr<MLMultiArray> audioSignal;
    try {
        auto result = runWindow(m, arguments, decoderState, stop, audioSignal);
        MLArrayCache::shared().returnArray(std::move(audioSignal));
        return result;
    } catch (...) {
        MLArrayCache::shared().returnArray(std::move(audioSignal));
        throw;
    }
}

// Runs the stages in order: optional tail trimming, preprocessor, encoder, then the decoder that
// fits the model version. The length policy changes what each stage is told about valid audio,
// while the number of samples handed in stays the same.
WindowInferenceResult AsrManager::runWindow(const Installed& m, const WindowInferenceArguments& a,
                                            TdtDecoderState& decoderState, std::stop_token stop,
                                            std::shared_ptr<MLMultiArray>& audioSignal) {
    const auto sampleCount = static_cast<std::int64_t>(a.samples.size());
    const std::int64_t length = a.audioLength.value_or(sampleCount);
    const bool trimmed = a.lengthPolicy.contains(LengthPolicy::trimmedTail());

    std::span<const float> samples = a.samples;
    std::vector<float> zeroedTail;
    std::int64_t effectiveLength = length;
    if (trimmed) {
        effectiveLength = trimmedTailLength(length);
        if (effectiveLength < sampleCount) {
            zeroedTail.assign(a.samples.begin(), a.samples.end());
            // Silences the samples between the trimmed and the original valid length, working on a
            // copy because the caller's span is read-only. Samples past the original length are
            // left as they came. The copy is declared outside this block so that the span remains
            // valid for prepareAudioInput().
            std::fill(zeroedTail.begin() + effectiveLength, zeroedTail.begin() + std::min(length, sampleCount), 0.0f);
            samples = zeroedTail;
        }
    }

    const bool preprocessorFull = a.lengthPolicy.contains(LengthPolicy::preprocessorFull());
    // Under the full-preprocessor policy no valid length is passed on, so the padding is not
    // marked off from the audio.
    PreparedAudioInput input =
        prepareAudioInput(samples, preprocessorFull ? std::nullopt : std::optional<std::int64_t>(effectiveLength));
    // Handed to the caller before the first step below that can throw; otherwise a failed
    // prediction would keep the array from returning to the cache.
    audioSignal = input.audioSignal;
    if (!m.preprocessor) throw ASRError::notInitialized();
    // Cancellation is looked at before each model call here, so a stop request does not interrupt
    // a prediction already under way.
    platform::checkCancellation(stop);
    auto preprocessorOutput = m.preprocessor->prediction(*input.provider, predictionOptions_);

    // A model set without a separate encoder is taken to have it built into the preprocessor,
    // whose output must then supply "encoder" and "encoder_length" itself.
    std::shared_ptr<MLFeatureProvider> encoderOutput = preprocessorOutput;
    if (m.encoder) {
        auto encoderInput = makeEncoderInput(*m.encoder, preprocessorOutput, *input.provider);
        if (a.lengthPolicy.contains(LengthPolicy::encoderFull())) encoderInput = applyFullMelLength(encoderInput);
        platform::checkCancellation(stop);
        encoderOutput = m.encoder->prediction(*encoderInput, predictionOptions_);
    }
    auto encoder = arrayNamed(*encoderOutput, "encoder");
    if (!encoder) throw ASRError::processingFailed("Invalid encoder output");
    auto encoderLength = arrayNamed(*encoderOutput, "encoder_length");
    if (!encoderLength) throw ASRError::processingFailed("Invalid encoder output length");
    const auto encoderSequenceLength = static_cast<std::int64_t>(encoderLength->value(0));

    // A frame count given by the caller describes the untrimmed audio, so trimming ignores it and
    // counts again: 128,000 remaining samples give 100 frames. This count comes from the audio and
    // is passed next to the length the encoder reports, not in place of it.
    const std::int64_t frames = trimmed ? framesFor(effectiveLength) : a.actualAudioFrames.value_or(framesFor(length));

    if (!m.models || !m.decoder || !m.joint) throw ASRError::notInitialized();
    const AsrModelVersion version = m.models->version;
    // The blank id and the encoder width depend on the loaded model version, so they are
    // overridden in a copy; the manager's own configuration is constant.
    ASRConfig decoderConfig = config_;
    decoderConfig.tdtConfig.blankId = version.blankId();
    decoderConfig.encoderHiddenSize = version.encoderHiddenSize();

    TdtDecodeArguments d;
    d.encoderOutput = encoder;
    d.encoderSequenceLength = encoderSequenceLength;
    d.actualAudioFrames = frames;
    d.decoderModel = m.decoder.get();
    d.jointModel = m.joint.get();
    d.contextFrameAdjustment = a.contextFrameAdjustment;
    d.isLastChunk = a.isLastChunk;
    d.globalFrameOffset = a.globalFrameOffset;
    d.punctuationTokenIds = m.punctuationTokenIds.get();
    // Each optional is split into a value and a flag, because 0 is a meaningful frame. An emit
    // frame of 0 still turns off `emitAllTokens`, and a start frame of 0 still turns off the
    // carried time jump; only an absent value leaves them on.
    d.emitFromGlobalFrame = a.emitFromGlobalFrame.value_or(0);
    d.emitAllTokens = !a.emitFromGlobalFrame.has_value();
    d.startFrame = a.startFrame.value_or(0);
    d.useTimeJump = !a.startFrame.has_value();

    std::optional<TdtDecoderV3> decoder;
    // Only this family is given the language and the vocabulary. The other branches leave both
    // unset and log that a language hint is ignored, so such a hint never makes a decode fail.
    if (version.isV3Family()) {
        d.language = a.language;
        d.vocabulary = m.vocabulary.get();
        decoder.emplace(decoderConfig);
    } else if (version == AsrModelVersion::tdtJa) {
        if (a.language)
            logger_.debug("Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports Latin/Cyrillic "
                          "only; Japanese output is always kept.");
        decoder.emplace(decoderConfig);
    } else {
        if (a.language)
            logger_.debug("Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is " +
                          std::string(version.caseName()) + ".");
        // The V2 wrapper is used only to build a decoder from the adapted configuration; all three
        // branches then share the one decode call below.
        decoder.emplace(TdtDecoderV2(decoderConfig).decoder());
    }
    auto hypothesis = decoder->decode(d, decoderState, stop);
    return {std::move(hypothesis), encoderSequenceLength};
}

WindowInferenceResult AsrManager::decodeWithEmptyRecovery(const WindowInferenceArguments& arguments,
                                                          TdtDecoderState& decoderState, std::stop_token stop) {
    return recover(installed(), arguments, decoderState, stop);
}

// Decodes once, and retries only if nothing came out although speech is present. On return,
// `decoderState` belongs to the result handed back: it has advanced through the first decode or
// through the accepted retry, never through a rejected one.
WindowInferenceResult AsrManager::recover(const Installed& m, const WindowInferenceArguments& arguments,
                                          TdtDecoderState& decoderState, std::stop_token stop) {
    const std::int64_t length = arguments.audioLength.value_or(static_cast<std::int64_t>(arguments.samples.size()));
    // The state is kept before the decode changes it; whether the window holds speech is only
    // asked once the decode came back empty (a pass over the whole window that most never need).
    std::optional<TdtDecoderState> snapshot;
    // Doubles as permission to retry: without a snapshot, as for model sets outside the v3 family,
    // an empty first result is returned as it is.
    if (m.models && m.models->version.isV3Family()) snapshot = TdtDecoderState::copying(decoderState);

    WindowInferenceArguments first = arguments;
    // The first attempt uses the actual length whatever policy the caller put in the arguments.
    first.lengthPolicy = LengthPolicy::actual();
    WindowInferenceResult result = executeMLInference(first, decoderState, stop);
    // Suppressed tokens count as output. A window whose tokens were all held back did decode to
    // something, and needs no retry.
    const bool empty = result.hypothesis.ySequence.empty() && result.hypothesis.suppressedTokens.empty();
    // The energy check stands last so that short-circuiting skips it for any window that produced
    // tokens.
    if (!empty || !snapshot || !hasSpeechEnergy(arguments.samples, length)) return result;

    // Policies are tried in their listed order and the first accepted result wins, so that order
    // is also the order of preference.
    for (const LengthPolicy policy : recoveryLengthPolicies) {
        WindowInferenceArguments retryArguments = arguments;
        retryArguments.lengthPolicy = policy;
        std::optional<WindowInferenceResult> retry;
        TdtDecoderState retryState;
        try {
            // Each attempt starts from its own copy of the state before the window. Using
            // `decoderState` would start from what the empty decode left behind, and sharing one
            // copy would let a rejected attempt affect the next.
            retryState = TdtDecoderState::copying(*snapshot);
            retry = executeMLInference(retryArguments, retryState, stop);
        } catch (...) {
            // A stop request must reach the caller; treating it as a failed retry would return an
            // empty result as though the window had been completed.
            if (isCancellation(std::current_exception())) throw;
            // The first decode was valid; a retry that cannot run must not cost it.
            const auto error = platform::errorFromException(std::current_exception());
            logger_.warning("Empty-decode retry with the " + lengthPolicyDescription(policy) +
                            " length policy failed; keeping the first decode: " + error->description());
            // One failing retry ends the recovery; the remaining policies are not tried.
            return result;
        }
        if (isAcceptedRecovery(retry->hypothesis)) {
            logger_.info("Empty decode of " + fixedDecimalText(static_cast<double>(length) / 16000.0, 1) + " s of speech recovered with the " +
                         lengthPolicyDescription(policy) + " length policy: " +
                         std::to_string(retry->hypothesis.ySequence.size()) + " tokens");
            // The retry's state is adopted together with its tokens, so the next window continues
            // from the decode that was kept.
            decoderState = retryState;
            return std::move(*retry);
        }
    }
    return result;
}

// Works in three steps: decode the window, settle the words around the seam with the transcript,
// then drop leading tokens that the transcript already has. The transcript itself is only read;
// what the caller must remove from its end is reported as a count.
SlidingWindowChunkResult AsrManager::transcribeSlidingWindowChunk(
    std::span<const float> windowSamples, TdtDecoderState& decoderState, std::span<const std::int64_t> previousTokens,
    std::optional<std::span<const std::int64_t>> previousTimestamps, std::int64_t windowStartFrame, bool isLastChunk,
    std::optional<Language> language, std::stop_token stop) {
    const Installed m = installed();
    const auto& vocabulary = *m.vocabulary;
    static const std::string noText;
    // Ids outside the 32-bit range are turned away before the cast, which could otherwise map them
    // onto an unrelated token. Unknown ids give empty text, returned from a static string so that
    // the reference stays valid.
    auto textOf = [&](std::int64_t id) -> const std::string& {
        if (id < INT32_MIN || id > INT32_MAX) return noText;
        auto it = vocabulary.find(static_cast<int>(id));
        return it == vocabulary.end() ? noText : it->second;
    };

    // A full window goes to the model as it is. A shorter one is padded in storage the thread keeps
    // from window to window: a window is about a megabyte, and fresh storage for each would cost
    // an allocation and faulting its pages in.
    const auto windowLength = static_cast<std::int64_t>(windowSamples.size());
    const std::int64_t preparedLength = encoderFrameMultipleLength(windowLength, previousTokens.empty());
    std::span<const float> samples = windowSamples;
    if (preparedLength != windowLength || windowLength < ASRConstants::maxModelSamples) {
        thread_local std::vector<float> padded;
        padded.assign(windowSamples.begin(), windowSamples.end());
        // The model always gets at least a full window, while `preparedLength` alone is later
        // given as the valid length, so zeros beyond it count as padding.
        padded.resize(static_cast<std::size_t>(std::max<std::int64_t>(preparedLength, ASRConstants::maxModelSamples)),
                      0.0f);
        samples = padded;
    }

    // Restart the decoder at the last word start of the transcript, so that a word the previous
    // window cut is decoded again from its beginning.
    bool restarted = false;
    std::optional<std::size_t> boundaryIndex;
    std::int64_t decodeStartFrame = 0;
    if (!previousTokens.empty() && previousTimestamps) {
        const auto& timestamps = *previousTimestamps;
        // Timestamps that do not pair up one to one with the tokens cannot locate a word, so no
        // boundary is sought.
        if (timestamps.size() == previousTokens.size()) {
            for (std::size_t i = previousTokens.size(); i-- > 0;) {
                if (AsrText::isMarked(textOf(previousTokens[i]))) {
                    // A word start at index 0 is not used as a boundary, as no transcript would
                    // remain in front of it. With five tokens marked at 0 and 3 the boundary is 3;
                    // marked only at 0, there is none.
                    if (i >= 1) boundaryIndex = i;
                    break;
                }
            }
        }
        // Without a boundary the latest transcript timestamp stands in, taken as the maximum and
        // not as the last element, so the timestamps need not be sorted.
        const std::int64_t boundaryFrame =
            boundaryIndex ? timestamps[*boundaryIndex]
                          : (timestamps.empty() ? 0 : *std::max_element(timestamps.begin(), timestamps.end()));
        // Turns a recording frame into a window frame and steps back 5 frames as margin. Boundary
        // 300 in a window starting at 250 gives 45; boundary 252 gives -3, which is clamped to 0.
        decodeStartFrame = std::max<std::int64_t>(0, boundaryFrame - windowStartFrame - 5);
        // The carried state already reflects the words about to be decoded again, so decoding
        // restarts from a new one.
        decoderState = TdtDecoderState::make(decoderLayerCount());
        restarted = true;
    }

    WindowInferenceArguments arguments;
    arguments.samples = samples;
    arguments.audioLength = preparedLength;
    arguments.isLastChunk = isLastChunk;
    arguments.language = language;
    if (restarted) {
        // Decoding starts at the window's first frame, but tokens are emitted only from
        // `decodeStartFrame`; the audio before it gives the new state some context. The global
        // offset stays 0, so both values, and the timestamps that come back, are relative to the
        // window.
        arguments.emitFromGlobalFrame = decodeStartFrame;
        arguments.startFrame = 0;
    }
    WindowInferenceResult decoded = recover(m, arguments, decoderState, stop);
    const TdtHypothesis& h = decoded.hypothesis;

    SlidingWindowChunkResult result;
    result.tokens = h.ySequence;
    result.timestamps = h.timestamps;
    result.confidences = h.tokenConfidences;
    result.encoderSequenceLength = decoded.encoderSequenceLength;

    // Cuts the same number of entries from all three lists to keep them parallel. The count is
    // clamped for each, since timestamps or confidences may be shorter than the tokens.
    auto dropFront = [&](std::size_t count) {
        count = std::min(count, result.tokens.size());
        result.tokens.erase(result.tokens.begin(), result.tokens.begin() + static_cast<std::ptrdiff_t>(count));
        result.timestamps.erase(result.timestamps.begin(),
                                result.timestamps.begin() + static_cast<std::ptrdiff_t>(std::min(count, result.timestamps.size())));
        result.confidences.erase(result.confidences.begin(),
                                 result.confidences.begin() + static_cast<std::ptrdiff_t>(std::min(count, result.confidences.size())));
    };

    std::span<const std::int64_t> matchTokens = previousTokens;
    std::span<const std::int64_t> matchTimestamps = previousTimestamps.value_or(std::span<const std::int64_t>{});
    if (restarted && boundaryIndex) {
        std::vector<std::int64_t> currentFrames, suppressedFrames;
        std::vector<std::string> currentTexts, suppressedTexts;
        for (std::size_t i = 0; i < h.ySequence.size(); ++i) {
            currentTexts.push_back(textOf(h.ySequence[i]));
            // Shifted by the window start so that these frames can be compared with the
            // transcript's, which count from the start of the recording.
            currentFrames.push_back((i < h.timestamps.size() ? h.timestamps[i] : 0) + windowStartFrame);
        }
        for (std::size_t i = 0; i < h.suppressedTokens.size(); ++i) {
            suppressedTexts.push_back(textOf(h.suppressedTokens[i]));
            if (i < h.suppressedTimestamps.size()) suppressedFrames.push_back(h.suppressedTimestamps[i] + windowStartFrame);
        }
        // Only the transcript's tail is read: its earlier texts are not built.
        const auto boundary = static_cast<std::int64_t>(*boundaryIndex);
        // The starting index is also passed to the reconciliation, because `previousTexts[0]`
        // belongs to `previousTokens[textsFrom]` and not to the first token.
        const std::size_t textsFrom = seamPreviousTextsFrom(*previousTimestamps, boundary, currentFrames);
        std::vector<std::string> previousTexts;
        previousTexts.reserve(previousTokens.size() - textsFrom);
        for (const auto id : previousTokens.subspan(textsFrom)) previousTexts.push_back(textOf(id));
        const auto seam = reconcileWindowSeam({previousTokens, *previousTimestamps, boundary, h.ySequence, currentFrames,
                                               currentTexts, previousTexts, suppressedTexts, suppressedFrames,
                                               textsFrom});
        dropFront(static_cast<std::size_t>(seam.droppedCurrentCount));
        result.droppedPreviousCount = seam.droppedPreviousCount;
        if (seam.droppedPreviousCount > 0 || seam.droppedCurrentCount > 0)
            logger_.debug("Window seam: dropped " + std::to_string(seam.droppedPreviousCount) +
                          " trailing previous token(s), " + std::to_string(seam.droppedCurrentCount) +
                          " leading current token(s)");
        // Tokens from the boundary on have just been settled by the reconciliation, so the
        // duplicate search sees only those before it: with 10 tokens and boundary 7, the first 7.
        matchTokens = previousTokens.first(*boundaryIndex);
        matchTimestamps = previousTimestamps->first(*boundaryIndex);
    }
    if (matchTokens.empty() || result.tokens.empty()) return result;

    const bool useFrames = previousTimestamps.has_value();
    // Allowed frame distance between tokens taken to be the same one. It is tighter after a
    // restart than when the decoder carried on from the previous window.
    const std::int64_t tolerance = restarted ? 10 : 25;
    std::size_t removed = 0;
    // A punctuation token that ends the transcript and also opens this window is dropped once,
    // even if neither search below finds anything more.
    if (matchTokens.back() == result.tokens.front() && result.tokens.front() >= INT32_MIN &&
        result.tokens.front() <= INT32_MAX && m.punctuationTokenIds->contains(static_cast<int>(result.tokens.front())))
        removed = 1;

    // Pairs each token with its recording frame, or with -1 for all of them when timestamps are
    // missing or differ in number. Transcript frames are already absolute and take offset 0; this
    // window's take the window start.
    auto pairs = [&](std::span<const std::int64_t> ids, std::span<const std::int64_t> frames, std::int64_t offset) {
        std::vector<SeamToken> out;
        const bool framed = useFrames && frames.size() == ids.size();
        for (std::size_t i = 0; i < ids.size(); ++i) out.push_back({ids[i], framed ? frames[i] + offset : -1});
        return out;
    };
    // The searches read the last few previous tokens only.
    const std::size_t reach = std::min(matchTokens.size(), seamSearchReach);
    // Checked before cutting the tail, because taking the last `reach` entries of a shorter span
    // would be out of bounds.
    const bool framedMatch = matchTimestamps.size() == matchTokens.size();
    const auto previousPairs = pairs(matchTokens.last(reach), framedMatch ? matchTimestamps.last(reach) : std::span<const std::int64_t>{}, 0);
    const auto currentAll = pairs(result.tokens, result.timestamps, windowStartFrame);
    // Leaves out the punctuation token already counted, so positions found below are relative to
    // this shorter view and are added to `removed`.
    const std::span<const SeamToken> current = std::span(currentAll).subspan(removed);

    // An exact overlap at the very front is preferred; the looser search, which may match a little
    // further in, runs only when there is none.
    if (const auto k = findSuffixPrefixOverlap(previousPairs, current, tolerance); k > 0) {
        logger_.debug("Found exact suffix-prefix overlap of length " + std::to_string(k));
        removed += static_cast<std::size_t>(k);
    } else if (const auto dup = findDuplicateSequence(previousPairs, current, config_.tdtConfig.boundarySearchFrames,
                                                      tolerance)) {
        logger_.debug("Found duplicate sequence length=" + std::to_string(dup->length) + " at currStart=" +
                      std::to_string(dup->currentStart) + " (boundarySearch=" +
                      std::to_string(config_.tdtConfig.boundarySearchFrames) + ")");
        // Whatever stands before the duplicate goes as well, since only a prefix can be removed.
        // With one punctuation token already counted, a start of 2 and a length of 3, six tokens
        // are dropped.
        removed += static_cast<std::size_t>(dup->currentStart + dup->length);
    }
    dropFront(removed);
    return result;
}

}  // namespace vocalith
