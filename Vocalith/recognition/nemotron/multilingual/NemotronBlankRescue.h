#pragma once
// Spans of speech energy in the decoded audio, watched one encoder frame (1,280 samples) at a
// time, so that a span the running stream decoded to no word can be decoded again on its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"

namespace vocalith {

struct NemotronBlankRescueSettings {
    bool enabled = true;
    float rmsThreshold = 0.0025f;

    // "VOCALITH_DISABLE_BLANK_RESCUE" (on unless absent or "0", "false", "no" in any case) and
    // "VOCALITH_RESCUE_RMS_THRESHOLD" (one float literal, else the default) as they are now.
    static NemotronBlankRescueSettings fromEnvironment();
    // The same, read once per process.
    static const NemotronBlankRescueSettings& process();

    bool active() const noexcept { return enabled && rmsThreshold > 0; }
};

// Whether the text holds a letter, mark or digit of any script.
bool containsAlphanumeric(std::string_view utf8);

// A closed span: its audio (up to three windows of pre-roll, then every window from its first
// speech window on), the frames of its first and last speech windows, and its pre-roll windows.
struct NemotronRescueSpan {
    std::vector<float> audio;
    std::int64_t startFrame = 0;
    std::int64_t lastSpeechFrame = 0;
    std::int64_t speechWindows = 0;
    std::int64_t preRollFrames = 0;
    bool overflowed = false;  // longer than the cap: its audio was dropped
};

class NemotronRescueTracker {
public:
    static constexpr std::int64_t window = 1280;
    static constexpr std::size_t preRollCap = 3840;
    static constexpr std::size_t audioCap = 240000;
    static constexpr std::int64_t closingSilentWindows = 2;

    explicit NemotronRescueTracker(float rmsThreshold = NemotronBlankRescueSettings().rmsThreshold)
        : threshold_(rmsThreshold) {}

    // Looks at the whole windows of `samples`, the first at stream frame `firstFrame`. A span
    // closed by its second silent window goes to `onClose` at once; when that throws, the windows
    // after it are not looked at.
    void track(std::span<const float> samples, std::int64_t firstFrame,
               const std::function<void(NemotronRescueSpan)>& onClose);
    // Closes the open span, if any.
    std::optional<NemotronRescueSpan> closeOpen();
    bool spanOpen() const noexcept { return open_; }
    bool isSpeech(std::span<const float> window) const;

private:
    NemotronRescueSpan close();

    float threshold_;
    bool open_ = false;
    std::int64_t startFrame_ = 0, lastSpeechFrame_ = 0, speechWindows_ = 0, preRollFrames_ = 0, silentRun_ = 0;
    std::vector<float> audio_;
    bool overflowed_ = false;
    std::vector<float> preRollTail_;
};

// Puts a second decoding's tokens into the stream at their time: the timings before the first one
// that starts later than the new ones' first (or `fallbackTime` without new timings), the ids
// after as many non-tag ids and past any tag ids there. `newIds` hold no tags.
void spliceRescuedTokens(std::vector<std::int64_t>& ids, std::vector<TokenTiming>& timings,
                         std::span<const std::int64_t> newIds, std::span<const TokenTiming> newTimings,
                         const std::set<std::int64_t>& langTagTokenIds, double fallbackTime);

}  // namespace vocalith
