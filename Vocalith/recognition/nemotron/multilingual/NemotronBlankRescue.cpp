/*
 * Splits audio into fixed windows, groups the loud ones into spans and merges tokens decoded from
 * a span back into the stream's token lists. The tracker keeps its state between calls, so a span
 * may open in one call to track() and close in a later one, or through closeOpen() when no more
 * audio comes. Windows must therefore arrive in stream order. Closing resets the tracker before
 * the span is handed over.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronBlankRescue.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

NemotronBlankRescueSettings NemotronBlankRescueSettings::fromEnvironment() {
    NemotronBlankRescueSettings settings;
    if (const char* value = std::getenv("VOCALITH_DISABLE_BLANK_RESCUE")) {
        std::string lower(value);
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A value that is set turns the rescue off unless it is one of these three words, so "1"
        // disables it and "No" keeps it on.
        settings.enabled = lower == "0" || lower == "false" || lower == "no";
    }
    if (const auto threshold = environmentFloat("VOCALITH_RESCUE_RMS_THRESHOLD")) settings.rmsThreshold = *threshold;
    return settings;
}

const NemotronBlankRescueSettings& NemotronBlankRescueSettings::process() {
    // Initialised on the first call, so changes to the environment after that have no effect here.
    static const NemotronBlankRescueSettings settings = fromEnvironment();
    return settings;
}

bool containsAlphanumeric(std::string_view utf8) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Advances i past the character; an ill-formed sequence yields a negative c, which the
        // next test skips.
        U8_NEXT(s, i, length, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))) return true;
    }
    return false;
}

bool NemotronRescueTracker::isSpeech(std::span<const float> window) const {
    const double rms = rootMeanSquare(window);
    // A NaN level counts as speech, since the comparison alone would be false for it.
    return std::isnan(rms) || static_cast<float>(rms) >= threshold_;
}

void NemotronRescueTracker::track(std::span<const float> samples, std::int64_t firstFrame,
                                  const std::function<void(NemotronRescueSpan)>& onClose) {
    // Samples after the last whole window are ignored: 3,000 samples give two windows and leave
    // 440 unused.
    const auto windows = static_cast<std::int64_t>(samples.size()) / window;
    for (std::int64_t w = 0; w < windows; ++w) {
        const auto piece = samples.subspan(static_cast<std::size_t>(w * window), static_cast<std::size_t>(window));
        const std::int64_t frame = firstFrame + w;
        const bool speech = isSpeech(piece);
        if (open_) {
            if (speech) {
                // A single silent window between two loud ones does not end the span, because the
                // run starts again from zero.
                silentRun_ = 0;
                lastSpeechFrame_ = frame;
                ++speechWindows_;
            } else {
                ++silentRun_;
            }
        } else if (!speech) {
            preRollTail_.insert(preRollTail_.end(), piece.begin(), piece.end());
            // The cap is three windows, so a fourth silent window in a row pushes out the oldest.
            if (preRollTail_.size() > preRollCap)
                preRollTail_.erase(preRollTail_.begin(),
                                   preRollTail_.begin() + std::ptrdiff_t(preRollTail_.size() - preRollCap));
            continue;
        } else {
            open_ = true;
            // The start is the first loud window, not the pre-roll. With silence at frame 10,
            // speech at 11 and silence at 12 and 13, the span has start and last speech frame 11,
            // one pre-roll frame and four windows of audio.
            startFrame_ = lastSpeechFrame_ = frame;
            speechWindows_ = 1;
            silentRun_ = 0;
            audio_ = preRollTail_;
            preRollFrames_ = static_cast<std::int64_t>(preRollTail_.size()) / window;
            overflowed_ = false;
        }
        // Once over the cap, which pre-roll counts towards, the audio stays dropped, but frames
        // and speech windows are still counted until the span closes.
        if (!overflowed_) {
            audio_.insert(audio_.end(), piece.begin(), piece.end());
            if (audio_.size() > audioCap) {
                overflowed_ = true;
                audio_.clear();
                audio_.shrink_to_fit();
            }
        }
        // Runs after the append, so the closing silent windows are part of the span's audio.
        // close() has finished before onClose starts, so a throwing callback leaves no span open.
        if (silentRun_ >= closingSilentWindows) onClose(close());
    }
}

std::optional<NemotronRescueSpan> NemotronRescueTracker::closeOpen() {
    if (!open_) return std::nullopt;
    return close();
}

NemotronRescueSpan NemotronRescueTracker::close() {
    NemotronRescueSpan span{std::move(audio_), startFrame_, lastSpeechFrame_, speechWindows_, preRollFrames_,
                            overflowed_};
    open_ = false;
    audio_ = {};
    speechWindows_ = 0;
    silentRun_ = 0;
    overflowed_ = false;
    // Emptied here because it is not touched while a span is open; otherwise the next span would
    // begin with pre-roll from before this one.
    preRollTail_.clear();
    return span;
}

void spliceRescuedTokens(std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings,
                         std::span<const std::int64_t> newIds, std::span<const TokenTiming> newTimings,
                         const std::set<std::int64_t>& langTagTokenIds, double fallbackTime) {
    const double at = newTimings.empty() ? fallbackTime : newTimings.front().startTime;
    const auto timingPosition = static_cast<std::size_t>(
        std::find_if(timings.begin(), timings.end(), [at](const TokenTiming& t) { return t.startTime > at; }) -
        timings.begin());
    // Ids: after as many non-tag ids as timings before the position, and past the tags there.
    std::size_t idPosition = ids.size(), nonTags = 0;
    // Tags have no timing, so only other ids are counted. With timing position 2 and ids a, b,
    // tag, c, the new ids go between the tag and c. If the count runs out first, they go at the
    // end.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (langTagTokenIds.contains(ids[i])) continue;
        if (nonTags == timingPosition) {
            idPosition = i;
            break;
        }
        ++nonTags;
    }
    ids.insert(ids.begin() + std::ptrdiff_t(idPosition), newIds.begin(), newIds.end());
    timings.insert(timings.begin() + std::ptrdiff_t(timingPosition), newTimings.begin(), newTimings.end());
}

}  // namespace vocalith
