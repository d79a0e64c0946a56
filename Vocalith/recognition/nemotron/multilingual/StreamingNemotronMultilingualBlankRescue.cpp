// The blank-span rescue of the multilingual recognizer: a closed span of speech energy that the
// running stream decoded to no word is decoded again from a fresh model state, and its words are
// spliced into the transcript at their time. It runs inside the streaming call that closed the
// span, under the recognizer's lock, so no other call sees the temporary state or has its work
// overwritten by the restore.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManagerParts.h"
#include "platform/concurrency/Cancellation.h"

namespace vocalith {

namespace {

// The look-back and look-ahead, in frames, within which an existing word counts for a span.
constexpr std::int64_t kLookBackFrames = 1, kLookAheadFrames = 5;
constexpr std::int64_t kMinimumSpeechWindows = 2;

std::string spanText(std::size_t samples, std::int64_t fromFrame) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(samples) / 16000.0);
    return std::string("a ") + seconds + "s span at frame " + std::to_string(fromFrame);
}

// Runs `undo` when the scope ends unless dismissed.
struct ScopeGuard {
    std::function<void()> undo;
    ~ScopeGuard() {
        if (undo) undo();
    }
};

}  // namespace

void StreamingNemotronMultilingualAsrManager::resetBlankRescueStateLocked() {
    rescue_ = NemotronRescueTracker(rescueSettings_.rmsThreshold);
    rescueFrameCursor_ = 0;
    inBlankRescue_ = false;
    rescueNotifyPending_ = false;
    detectedBlankSpanCount_ = 0;
    blankRescueCount_ = 0;
}

void StreamingNemotronMultilingualAsrManager::trackRescueSpanLocked(std::span<const float> samples,
                                                                    std::int64_t firstFrame, std::stop_token stop) {
    rescue_.track(samples, firstFrame, [&](NemotronRescueSpan span) { closeRescueSpanLocked(std::move(span), stop); });
}

void StreamingNemotronMultilingualAsrManager::closeRescueSpanLocked(NemotronRescueSpan span, std::stop_token stop) {
    if (span.overflowed || span.speechWindows < kMinimumSpeechWindows) return;
    const double from = static_cast<double>(span.startFrame - kLookBackFrames) * nemotronFrameDuration;
    const double to = static_cast<double>(span.lastSpeechFrame + kLookAheadFrames) * nemotronFrameDuration;
    for (const auto& timing : tokens_.accumulatedTokenTimings)
        if (timing.startTime >= from && timing.startTime <= to && containsAlphanumeric(timing.token)) return;
    ++detectedBlankSpanCount_;
    rescueBlankSpanLocked(span.audio, span.startFrame - span.preRollFrames, span.lastSpeechFrame + 1, stop);
}

void StreamingNemotronMultilingualAsrManager::resetModelStateLocked() {
    auto fresh = makeFreshState(*models_);
    if (state_) *state_ = std::move(fresh);
    else state_ = std::make_unique<StreamState>(std::move(fresh));
}

void StreamingNemotronMultilingualAsrManager::rescueBlankSpanLocked(const std::vector<float>& audio,
                                                                    std::int64_t fromFrame, std::int64_t toFrame,
                                                                    std::stop_token stop) {
    const std::int64_t chunkSamples = config_.chunkSamples();
    if (!models_ || !models_->set.encoder || !models_->set.tokenizer || chunkSamples < 1 || !state_) return;
    const auto models = models_;
    const auto& tokenizer = *models->set.tokenizer;

    // The running state, set aside as one value and put back on every way out; the second
    // decoding's output leaves the stream's lists on every way out as well.
    struct RunningState {
        StreamState stream;
        std::int64_t absoluteFrameBase, chunkCount, processedChunks, consecutiveLowChunks;
        std::optional<std::string> firstDetectedLanguage;
        std::u32string biasHistory;
        std::size_t ids, timings;
    };
    const RunningState saved{*state_,
                             tokens_.absoluteFrameBase,
                             chunkCount_,
                             processedChunks_,
                             gate_.consecutiveLowChunks(),
                             tokens_.firstDetectedLanguage,
                             scratch_->vocabularyBias ? scratch_->vocabularyBias->history() : std::u32string(),
                             tokens_.accumulatedTokenIds.size(),
                             tokens_.accumulatedTokenTimings.size()};
    bool outputTaken = false;
    inBlankRescue_ = true;
    const ScopeGuard restore{[&] {
        if (!outputTaken) {
            tokens_.accumulatedTokenIds.resize(saved.ids);
            tokens_.accumulatedTokenTimings.resize(saved.timings);
        }
        // The second decoding's ids were set aside or spliced in among those already read.
        partialText_.reset();
        if (state_) *state_ = saved.stream;
        tokens_.absoluteFrameBase = saved.absoluteFrameBase;
        chunkCount_ = saved.chunkCount;
        processedChunks_ = saved.processedChunks;
        gate_.setConsecutiveLowChunks(saved.consecutiveLowChunks);
        tokens_.firstDetectedLanguage = saved.firstDetectedLanguage;
        if (scratch_ && scratch_->vocabularyBias) scratch_->vocabularyBias->restoreHistory(saved.biasHistory);
        inBlankRescue_ = false;
    }};

    resetModelStateLocked();
    seedForcedPrefixLocked();
    tokens_.absoluteFrameBase = std::max<std::int64_t>(fromFrame, 0);

    // The span whole chunks long, then one chunk of zeros to flush what the encoder holds back.
    const auto c = static_cast<std::size_t>(chunkSamples);
    std::vector<float> padded(audio);
    padded.resize((padded.size() + c - 1) / c * c + c, 0.0f);
    for (std::size_t at = 0; at < padded.size(); at += c) {
        platform::checkCancellation(stop);
        decodeChunkLocked(std::span<const float>(padded.data() + at, c), std::nullopt, stop);
    }

    const std::vector<std::int64_t> newIds(tokens_.accumulatedTokenIds.begin() + std::ptrdiff_t(saved.ids),
                                           tokens_.accumulatedTokenIds.end());
    std::vector<TokenTiming> newTimings(tokens_.accumulatedTokenTimings.begin() + std::ptrdiff_t(saved.timings),
                                        tokens_.accumulatedTokenTimings.end());
    tokens_.accumulatedTokenIds.resize(saved.ids);
    tokens_.accumulatedTokenTimings.resize(saved.timings);
    outputTaken = true;

    std::vector<std::int64_t> kept;
    std::copy_if(newIds.begin(), newIds.end(), std::back_inserter(kept),
                 [&](std::int64_t id) { return !config_.langTagTokenIds.contains(id); });
    // Tokens found in the flushing zeros belong at the span's end.
    const double end = static_cast<double>(toFrame) * nemotronFrameDuration;
    for (auto& timing : newTimings)
        if (timing.startTime > end) {
            timing.startTime = end;
            timing.endTime = end + nemotronFrameDuration;
        }
    const bool lexical = std::any_of(kept.begin(), kept.end(), [&](std::int64_t id) {
        return containsAlphanumeric(tokenizer.rawToken(id).value_or(""));
    });
    if (!lexical) {
        logger_.info("Blank-span rescue found no lexical content in " + spanText(audio.size(), fromFrame));
        return;
    }
    spliceRescuedTokens(tokens_.accumulatedTokenIds, tokens_.accumulatedTokenTimings, kept, newTimings,
                        config_.langTagTokenIds,
                        static_cast<double>(std::max<std::int64_t>(fromFrame, 0)) * nemotronFrameDuration);
    ++blankRescueCount_;
    logger_.info("Blank-span rescue recovered " + std::to_string(kept.size()) + " token(s) from " +
                 spanText(audio.size(), fromFrame));
    rescueNotifyPending_ = true;
}

}  // namespace vocalith
