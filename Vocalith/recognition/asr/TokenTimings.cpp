/*
 * Turns decoder output into timed, readable tokens and reduces token confidences to one number.
 * createTokenTimings reads the emission delay once per call, orders the tokens by timestamp, then
 * derives each start from the shifted timestamp and each end from the duration or the next start.
 * A count of timestamps or confidences that differs from the tokens' is logged, not thrown.
 */
#include "Vocalith/recognition/asr/TokenTimings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string_view>

#include "Vocalith/recognition/asr/AsrText.h"
#include "Vocalith/ml/ASRConstants.h"

namespace vocalith {

namespace {

constexpr double secondsPerFrame = ASRConstants::secondsPerEncoderFrame;

std::string tokenText(const AsrVocabulary& vocabulary, std::int64_t id) {
    if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()) {
        if (auto it = vocabulary.find(static_cast<int>(id)); it != vocabulary.end())
            return AsrText::replacingWordBoundaries(it->second);
    }
    // An id without a vocabulary entry still gets a text, such as "token_9001", so its timing is
    // kept.
    return "token_" + std::to_string(id);
}

}  // namespace

std::int64_t emissionDelayFrames(const AppLogger& logger) {
    const char* raw = std::getenv("TDT_EMISSION_DELAY_FRAMES");
    if (raw == nullptr) return 1;
    std::string_view text(raw);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    else if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return 1;
    std::int64_t value = 0;
    // std::from_chars takes a minus sign but no plus, so a plus is stepped over. The digit check
    // has already refused an empty text and a second sign, as in "+-3", so front() is valid here.
    const char* begin = text.front() == '+' ? text.data() + 1 : text.data();
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // A number too large for 64 bits gives the default 1, whereas a readable 40 is clamped to 25
    // below.
    if (ec != std::errc() || end != text.data() + text.size()) return 1;
    if (value > maxEmissionDelayFrames || value < -maxEmissionDelayFrames) {
        const std::int64_t bounded = std::clamp(value, -maxEmissionDelayFrames, maxEmissionDelayFrames);
        logger.warning("TDT_EMISSION_DELAY_FRAMES=" + std::string(text) + " is out of range; using " +
                       std::to_string(bounded));
        return bounded;
    }
    return value;
}

std::vector<TokenTiming> createTokenTimings(std::span<const std::int64_t> tokenIds,
                                            std::span<const std::int64_t> timestamps,
                                            std::span<const float> confidences,
                                            std::span<const std::int64_t> durations, const AsrVocabulary& vocabulary,
                                            const AppLogger& logger) {
    const std::size_t n = tokenIds.size();
    if (n == 0) return {};
    if (timestamps.size() != n) {
        logger.warning("Token timings skipped: " + std::to_string(timestamps.size()) + " timestamps for " +
                       std::to_string(n) + " tokens");
        return {};
    }
    if (confidences.size() != n)
        logger.warning("Token confidences do not match the tokens (" + std::to_string(confidences.size()) + " for " +
                       std::to_string(n) + "); missing confidences are taken as 0");
    const bool durationsGiven = !durations.empty();
    const std::size_t m = durationsGiven ? std::min(n, durations.size()) : n;

    // Sorting indices instead of tokens keeps id, confidence and duration paired through the
    // original index i.
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return timestamps[x] < timestamps[y]; });

    const std::int64_t delay = emissionDelayFrames(logger);
    auto startOf = [&](std::int64_t timestamp) {
        // With a delay of 1, timestamp 5 starts at frame 4 and timestamp 0 is held at 0 seconds; a
        // negative delay moves starts later.
        const std::int64_t f = timestamp - delay;
        return f < 0 ? 0.0 : static_cast<double>(f) * secondsPerFrame;
    };

    std::vector<TokenTiming> timings;
    timings.reserve(m);
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t i = order[k];
        const double start = startOf(timestamps[i]);
        const std::int64_t duration = durationsGiven ? durations[i] : 0;
        double end;
        if (durationsGiven && duration > 0) {
            end = start + std::max(secondsPerFrame, static_cast<double>(duration) * secondsPerFrame);
        } else if (k + 1 < m) {
            // Without a positive duration a token lasts until the next start, but at least one
            // frame. With delay 1, timestamps 5 and 9 give frames 4 to 8 for the first; two tokens
            // both at 5 each start at frame 4, and the first ends at 5.
            end = std::max(start + secondsPerFrame, startOf(timestamps[order[k + 1]]));
        } else {
            end = start + secondsPerFrame;
        }
        if (!(end > start + 0.001)) end = start + 0.001;
        const float confidence = i < confidences.size() ? confidences[i] : 0.0f;
        timings.push_back(TokenTiming{tokenText(vocabulary, tokenIds[i]), tokenIds[i], start, end, confidence});
    }
    return timings;
}

float averageTokenConfidence(std::int64_t tokenCount, bool textIsEmpty, std::span<const float> confidences,
                             const AppLogger& logger) {
    if (textIsEmpty) return ASRConstants::minConfidence;
    // The count test also rules out a division by zero below.
    if (confidences.empty() || static_cast<std::int64_t>(confidences.size()) != tokenCount) {
        logger.warning("Expected token confidences but got none - this should not happen");
        return 0.5f;
    }
    float sum = 0;
    for (float c : confidences) sum += c;
    const float mean = sum / static_cast<float>(tokenCount);
    // std::min would let a NaN mean through, so that case is tested first and becomes 1.
    const float capped = std::isnan(mean) ? 1.0f : std::min(mean, 1.0f);
    return capped < ASRConstants::minConfidence ? ASRConstants::minConfidence : capped;
}

}  // namespace vocalith
