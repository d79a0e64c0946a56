#pragma once
// How a window's length is presented to the models, and the empty-decode recovery's tests.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/recognition/asr/TdtDecoderState.h"

namespace vocalith {

struct LengthPolicy {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t encoderFullBit = 1;       // the encoder sees every mel frame as valid
    static constexpr std::int64_t preprocessorFullBit = 2;  // the preprocessor sees the whole buffer as valid
    static constexpr std::int64_t trimmedTailBit = 4;       // the end of the valid audio is cut and zeroed

    static constexpr LengthPolicy actual() { return {0}; }
    static constexpr LengthPolicy encoderFull() { return {encoderFullBit}; }
    static constexpr LengthPolicy preprocessorFull() { return {preprocessorFullBit}; }
    static constexpr LengthPolicy trimmedTail() { return {trimmedTailBit}; }

    constexpr bool contains(LengthPolicy other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr LengthPolicy operator|(LengthPolicy other) const { return {rawValue | other.rawValue}; }
    bool operator==(const LengthPolicy&) const = default;

    std::string description() const;
};

// The set flags' names in flag order joined with "+"; "actual" for the empty set.
std::string lengthPolicyDescription(LengthPolicy policy);

// What an empty decode is retried with, in this order.
inline constexpr std::array<LengthPolicy, 5> recoveryLengthPolicies{
    LengthPolicy::encoderFull(), LengthPolicy::preprocessorFull(), LengthPolicy::trimmedTail(),
    LengthPolicy::encoderFull() | LengthPolicy::trimmedTail(),
    LengthPolicy::preprocessorFull() | LengthPolicy::trimmedTail()};

inline constexpr std::int64_t minimumRecoverySpeechSamples = 32000;  // 2 s at 16 kHz

// At least 2 s of valid samples whose root mean square reaches 0.003.
bool hasSpeechEnergy(std::span<const float> samples, std::int64_t validLength);
// At least 2 tokens with a mean confidence of at least 0.7.
bool isAcceptedRecovery(const TdtHypothesis& hypothesis);

// The valid length `trimmedTail` leaves: 3200 samples less, at least 32,000, on a whole encoder
// frame. Never above the valid length, so short audio is never read past its end.
std::int64_t trimmedTailLength(std::int64_t validLength);

// Zeros up to the next whole encoder frame (1280 samples) when `shouldPad` and that stays within
// one model window (240,000 samples); returns the samples and their valid length.
std::pair<std::vector<float>, std::int64_t> padToEncoderFrameMultiple(std::vector<float> samples, bool shouldPad);
// The length padToEncoderFrameMultiple gives `count` samples.
std::int64_t encoderFrameMultipleLength(std::int64_t count, bool shouldPad);

}  // namespace vocalith
