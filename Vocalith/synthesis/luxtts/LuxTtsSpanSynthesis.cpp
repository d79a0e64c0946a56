// The common end of LuxTtsManager's synthesis forms: the prompt read at 24 kHz, the text spoken
// in one pass or in balanced spans each conditioned on the one before, every pass listened to for
// pauses the text does not call for and drawn again with another seed when it has some, and the
// spans joined with short crossfades.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/luxtts/LuxTtsConstants.h"
#include "Vocalith/synthesis/luxtts/LuxTtsContinuation.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"
#include "platform/core/Error.h"
#include "platform/media/AudioFile.h"

namespace fs = std::filesystem;

namespace vocalith {

namespace C = LuxTtsConstants;

namespace {

// The pass accepted for one span.
struct SpanPass {
    LuxTtsSynthesisResult result;
    LuxTtsContinuation::SpeechRuns speech;
    std::int64_t redraws = 0;
    std::int64_t residualPauses = 0;
};

std::string describeCurrent() { return platform::errorFromException(std::current_exception())->description(); }

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The recording's length as its header gives it (the samples read when it gives none): only a
// message says it.
double declaredSeconds(const fs::path& file, std::int64_t samplesRead) {
    try {
        const auto audio = platform::media::openAudioFileForReading(file);
        const double rate = audio->processingFormat().sampleRate;
        if (rate > 0 && audio->length() > 0) return double(audio->length()) / rate;
    } catch (...) {
    }
    return double(samplesRead) / C::melSampleRate;
}

void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

}  // namespace

LuxTtsSynthesisResult LuxTtsManager::synthesizeSpans(const std::vector<std::int64_t>& textTokens,
                                                     const fs::path& promptAudio,
                                                     std::vector<std::int64_t> promptTokens, std::uint64_t seed,
                                                     std::int64_t maxRedraws, const std::vector<double>& pauseMarks,
                                                     float speed, const std::stop_token& stop) {
    // Preparation: the store and synthesizer read here serve the whole call.
    std::shared_ptr<LuxTtsModelStore> store;
    std::shared_ptr<const LuxTtsSynthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        store = store_;
        synthesizer = synthesizer_;
    }
    if (!store || !synthesizer) throw LuxTtsError::notInitialized();

    const AudioConverter converter(platform::media::AudioFormat::standard(C::melSampleRate, 1), false);
    std::vector<float> prompt;
    try {
        // Only the first 5 s condition the model: the rest of the file is never decoded, but for
        // one sample that tells it goes on.
        prompt = converter.resampleReferenceAudio(promptAudio, C::maxPromptSeconds + 1.5 / C::melSampleRate);
    } catch (...) {
        throw LuxTtsError::invalidPromptAudio("cannot load " + promptAudio.string() + ": " + describeCurrent());
    }
    const auto promptSamples = static_cast<std::int64_t>(prompt.size());
    if (promptSamples > C::maxPromptSamples)
        logger_.warning("LuxTTS prompt is " + formatted("%.1f", declaredSeconds(promptAudio, promptSamples)) +
                        " s; only the first 5.0 s condition the model while the whole transcript sets the duration "
                        "ratio \u2014 trim the clip and transcript to match");

    const auto tokenizer = store->loadedTokenizer();
    if (!tokenizer) throw LuxTtsError::notInitialized();
    LuxTtsContinuation::TokenIdSet pauseIds, breakIds;
    for (const char* mark : {",", ".", ";", ":", "!", "?", "-"})
        if (const auto it = tokenizer->tokenToId().find(mark); it != tokenizer->tokenToId().end())
            pauseIds.insert(it->second);
    breakIds = pauseIds;
    if (const auto it = tokenizer->tokenToId().find(" "); it != tokenizer->tokenToId().end()) breakIds.insert(it->second);

    const std::int64_t promptFrames = (std::min<std::int64_t>(promptSamples, C::maxPromptSamples) + 128) / 256;
    const auto T = static_cast<std::int64_t>(textTokens.size());
    const auto P = static_cast<std::int64_t>(promptTokens.size());

    // One pass when the text fits; a prompt that gives no rate lets the pass report its problem.
    bool onePass = T <= C::continuationSpanTokens && P + T + 1 <= C::maxTokens;
    if (onePass && !(promptSamples < 128 || P == 0 || !(speed > 0))) {
        // Compared in double: a tiny speed gives an estimate no integer holds.
        const double estimate =
            std::ceil(double(promptFrames) / double(P) * double(T) / static_cast<double>(speed));
        onePass = double(promptFrames) + estimate <= C::maxFrames && estimate <= C::vocoderBuckets.back();
    }
    std::vector<std::vector<std::int64_t>> spans;
    if (onePass) {
        spans.push_back(textTokens);
    } else {
        const std::int64_t budget = LuxTtsContinuation::spanTokenBudget(promptFrames, P, static_cast<double>(speed));
        const double framesPerToken = double(promptFrames) / double(std::max<std::int64_t>(P, 1));
        if (!(framesPerToken <= C::maxPromptFramesPerToken && budget >= C::minimumSpanTokens))
            throw LuxTtsError::inputTooLong("prompt yields " + formatted("%.1f", framesPerToken) +
                                            " mel frames per token (plausible \u2264 12) at speed " +
                                            luxtts::floatText(speed) + ", leaving spans of " +
                                            std::to_string(budget) +
                                            " tokens (minimum 8); trim prompt silence or check that the transcript "
                                            "matches the clip");
        spans = LuxTtsContinuation::balancedSpans(textTokens, budget, breakIds);
        logger_.info("LuxTTS continuation synthesis: " + std::to_string(T) + " target tokens in " +
                     std::to_string(spans.size()) + " balanced spans (\u2264 " + std::to_string(budget) +
                     " tokens each)");
    }

    std::vector<std::int64_t> spanCounts;
    for (const auto& span : spans) spanCounts.push_back(static_cast<std::int64_t>(span.size()));
    const auto marksPerSpan = LuxTtsContinuation::distributePauseMarks(pauseMarks, spanCounts);

    std::vector<float> output;
    std::int64_t totalRedraws = 0, totalResidual = 0, totalGenerated = 0, firstPromptFrames = 0;
    const auto spanCount = static_cast<std::int64_t>(spans.size());
    for (std::int64_t i = 0; i < spanCount; ++i) {
        const auto& span = spans[static_cast<std::size_t>(i)];
        const std::string label = "span " + std::to_string(i + 1) + "/" + std::to_string(spanCount);
        const std::int64_t allowance = marksPerSpan[static_cast<std::size_t>(i)] +
                                       LuxTtsContinuation::pauseTokenCount(span, pauseIds, breakIds);
        const std::uint64_t spanSeed = seed + C::continuationSeedStride * static_cast<std::uint64_t>(i);
        // Later spans continue the previous span's audio at its own rate.
        const float spanSpeed = i == 0 ? speed : 1.0f;
        const auto draw = [&](std::uint64_t passSeed) {
            checkStop(stop);
            SpanPass pass;
            pass.result = synthesizer->synthesize(promptTokens, span, prompt, spanSpeed, passSeed);
            pass.speech = LuxTtsContinuation::speechRuns(pass.result.samples, pass.result.sampleRate);
            const std::int64_t excess = pass.speech.pauseCount(pass.result.sampleRate) - allowance;
            return std::pair{std::move(pass), excess};
        };

        auto [kept, excess] = draw(spanSeed);
        if (excess >= 1 && maxRedraws >= 1) {
            kept.residualPauses = excess;
            std::int64_t k = 1;
            for (;; ++k) {
                logger_.info("LuxTTS " + label + ": " + std::to_string(kept.residualPauses) +
                             " spurious pause(s) beyond the " + std::to_string(allowance) +
                             " the text allows; re-drawing (attempt " + std::to_string(k) + ")");
                auto [pass, passExcess] = draw(spanSeed + static_cast<std::uint64_t>(k));
                const std::int64_t residual = std::max<std::int64_t>(passExcess, 0);
                if (residual < kept.residualPauses) {
                    kept = std::move(pass);
                    kept.residualPauses = residual;
                }
                if (residual == 0 || k == maxRedraws) break;
            }
            if (kept.residualPauses >= 1)
                logger_.warning("LuxTTS " + label + ": " + std::to_string(kept.residualPauses) +
                                " spurious pause(s) remain after " + std::to_string(k) +
                                " re-draws; keeping the cleanest pass");
            kept.redraws = k;
        } else {
            kept.residualPauses = std::max<std::int64_t>(excess, 0);
        }
        totalRedraws += kept.redraws;
        totalResidual += kept.residualPauses;

        if (spanCount == 1) {
            kept.result.redraws = totalRedraws;
            kept.result.residualPauses = totalResidual;
            return std::move(kept.result);
        }

        // Several spans: keep the speech with 30 ms of its silence, the first span's start and the
        // last span's end (or a span ending on punctuation) whole.
        totalGenerated += kept.result.generatedFrames;
        if (i == 0) {
            firstPromptFrames = kept.result.promptFrames;
            // Room for spans like the first, so that the clip is not moved as it grows.
            output.reserve(kept.result.samples.size() * static_cast<std::size_t>(spanCount) * 5 / 4);
        }
        const auto& samples = kept.result.samples;
        const auto sr = kept.result.sampleRate;
        const auto count = static_cast<std::int64_t>(samples.size());
        std::int64_t start = 0, end = count;
        if (const auto& runs = kept.speech.runs; !runs.empty()) {
            const auto margin = static_cast<std::int64_t>(double(sr) * C::continuationCrossfadeSeconds);
            const std::int64_t w = kept.speech.windowSize;
            if (i > 0) start = std::max<std::int64_t>(runs.front().lowerBound * w - margin, 0);
            const bool last = i == spanCount - 1;
            if (!last && !LuxTtsContinuation::endsWithPauseToken(span, pauseIds, breakIds))
                end = std::min(runs.back().upperBound * w + margin, count);
            end = std::max(start, end);
        }
        LuxTtsContinuation::appendCrossfaded(std::span(samples).subspan(static_cast<std::size_t>(start),
                                                                        static_cast<std::size_t>(end - start)),
                                             output, 1440);

        if (i + 1 < spanCount) {
            // The next span's prompt: this span's whole audio at 24 kHz, exactly its frames long.
            std::vector<float> next;
            if (samples.empty() || sr == C::melSampleRate) {
                next = samples;
            } else {
                try {
                    next = converter.resample(samples, static_cast<double>(sr));
                } catch (...) {
                    throw LuxTtsError::inferenceFailed("continuation prompt resample", describeCurrent());
                }
            }
            LuxTtsContinuation::fitPrompt(next, kept.result.generatedFrames);
            prompt = std::move(next);
            promptTokens = span;
        }
    }
    return {std::move(output), C::outputSampleRate, firstPromptFrames, totalGenerated,
            firstPromptFrames + totalGenerated, totalRedraws, totalResidual};
}

}  // namespace vocalith
