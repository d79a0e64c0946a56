#pragma once
// What the sliding-window recognizer publishes after every decoded window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"

namespace vocalith {

struct SlidingWindowTranscriptionUpdate {
    std::string text;  // this window's text after vocabulary boosting, not the whole transcript
    bool isConfirmed = false;
    float confidence = 0;
    std::chrono::system_clock::time_point timestamp;
    std::vector<std::int64_t> tokenIds;
    std::vector<TokenTiming> tokenTimings;  // on the stream's time line
    std::optional<std::vector<std::string>> ctcDetectedTerms;  // none: no vocabulary boosting
    std::optional<std::vector<std::string>> ctcAppliedTerms;   // none: nothing was applied

    // The token texts of tokenTimings, in order.
    std::vector<std::string> tokens() const;

    bool operator==(const SlidingWindowTranscriptionUpdate&) const = default;
};

}  // namespace vocalith
