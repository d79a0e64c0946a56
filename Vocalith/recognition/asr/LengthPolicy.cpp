/*
 * Does the arithmetic and threshold tests behind retrying an empty decode, and names a policy's
 * flags for text output. Lengths are counted in samples and rounded to encoder frames, down when
 * trimming and up when padding. The functions keep no state.
 */
#include "Vocalith/recognition/asr/LengthPolicy.h"

#include <algorithm>
#include <cmath>

#include "Vocalith/ml/ASRConstants.h"

namespace vocalith {

std::string lengthPolicyDescription(LengthPolicy policy) {
    std::string text;
    // Bits 1 and 4 together give "encoderFull+trimmedTail"; the separator is added only once some
    // text is there.
    auto add = [&](std::int64_t bit, const char* name) {
        if (!(policy.rawValue & bit)) return;
        if (!text.empty()) text += '+';
        text += name;
    };
    add(LengthPolicy::encoderFullBit, "encoderFull");
    add(LengthPolicy::preprocessorFullBit, "preprocessorFull");
    add(LengthPolicy::trimmedTailBit, "trimmedTail");
    return text.empty() ? "actual" : text;
}

std::string LengthPolicy::description() const { return lengthPolicyDescription(*this); }

bool hasSpeechEnergy(std::span<const float> samples, std::int64_t validLength) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), validLength);
    // Also turns away empty input and negative lengths, so the division below never sees zero.
    if (n < minimumRecoverySpeechSamples) return false;
    double sum = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const float x = samples[static_cast<std::size_t>(i)];
        sum += static_cast<double>(x * x);
    }
    return std::sqrt(sum / static_cast<double>(n)) >= static_cast<double>(0.003f);
}

bool isAcceptedRecovery(const TdtHypothesis& h) {
    // The confidence list is tested separately because its size is the divisor of the mean.
    if (h.ySequence.size() < 2 || h.tokenConfidences.empty()) return false;
    float sum = 0;
    for (float c : h.tokenConfidences) sum += c;
    return sum / static_cast<float>(h.tokenConfidences.size()) >= 0.7f;
}

std::int64_t trimmedTailLength(std::int64_t validLength) {
    constexpr std::int64_t frame = ASRConstants::samplesPerEncoderFrame;
    // 50000 gives 46800, then 36 frames or 46080. 20000 is capped at itself and gives 19200; a
    // negative length gives 0.
    const std::int64_t wanted = std::min(std::max<std::int64_t>(validLength - 3200, minimumRecoverySpeechSamples),
                                         std::max<std::int64_t>(validLength, 0));
    return wanted / frame * frame;
}

std::int64_t encoderFrameMultipleLength(std::int64_t count, bool shouldPad) {
    constexpr std::int64_t frame = ASRConstants::samplesPerEncoderFrame;
    if (shouldPad && count % frame != 0) {
        // 10000 becomes 8 frames, 10240. 239500 would need 240640, above the window, so it stays
        // unpadded.
        const std::int64_t target = (count / frame + 1) * frame;
        if (target <= ASRConstants::maxModelSamples) return target;
    }
    return count;
}

std::pair<std::vector<float>, std::int64_t> padToEncoderFrameMultiple(std::vector<float> samples, bool shouldPad) {
    const std::int64_t length = encoderFrameMultipleLength(static_cast<std::int64_t>(samples.size()), shouldPad);
    // The length is never below the current size, so this only appends zeros and drops no audio.
    samples.resize(static_cast<std::size_t>(length), 0.0f);
    return {std::move(samples), length};
}

}  // namespace vocalith
