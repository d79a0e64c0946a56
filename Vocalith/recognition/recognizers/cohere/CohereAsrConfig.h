#pragma once
// The fixed numbers of the Cohere recognizer: audio and model dimensions, the front end's
// settings, the decoder's special tokens and the 14 languages with their prompts; and the
// recognizer's error.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

namespace CohereAsrConfig {

inline constexpr std::int64_t sampleRate = 16000;
inline constexpr float maxAudioSeconds = 35;
inline constexpr std::int64_t maxSamples = 560000;
inline constexpr float chunkHopSeconds = 30;
inline constexpr float chunkOverlapSeconds = 5;
inline constexpr std::int64_t vocabSize = 16384;
inline constexpr std::int64_t encoderHiddenSize = 1280;
inline constexpr std::int64_t decoderHiddenSize = 1024;
inline constexpr std::int64_t numEncoderLayers = 48;
inline constexpr std::int64_t numDecoderLayers = 8;
inline constexpr std::int64_t numDecoderHeads = 8;
inline constexpr std::int64_t headDim = 128;
inline constexpr std::int64_t maxSeqLen = 108;
inline constexpr std::int64_t numMelBins = 128;

static_assert(maxSamples == static_cast<std::int64_t>(maxAudioSeconds) * sampleRate);

namespace MelSpec {
inline constexpr std::int64_t nFFT = 512;
inline constexpr std::int64_t hopLength = 160;
inline constexpr std::int64_t nMels = 128;
inline constexpr float fMin = 0;
inline constexpr float fMax = 8000;
inline constexpr float preemphasis = 0.97f;
}  // namespace MelSpec

namespace SpecialTokens {
inline constexpr std::int64_t unkToken = 0;
inline constexpr std::int64_t noSpeechToken = 1;
inline constexpr std::int64_t padToken = 2;
inline constexpr std::int64_t eosToken = 3;
inline constexpr std::int64_t startToken = 4;
inline constexpr std::int64_t pnc = 5;
inline constexpr std::int64_t startOfContext = 7;
inline constexpr std::int64_t noitn = 9;
inline constexpr std::int64_t notimestamp = 11;
inline constexpr std::int64_t nodiarize = 13;
inline constexpr std::int64_t emoUndefined = 16;
inline constexpr std::int64_t wordBoundary = 13764;
}  // namespace SpecialTokens

// Compares and hashes by its code (the declaration order is the order of allCases).
class Language {
public:
    enum Value : std::uint8_t {
        english, french, german, spanish, italian, portuguese, dutch, polish, greek, arabic, japanese, chinese,
        vietnamese, korean,
    };
    static constexpr std::size_t count = 14;

    constexpr Language(Value v) : value_(v) {}  // NOLINT: a case converts to its language

    // The language whose code is exactly `rawValue` (case-sensitive); none otherwise.
    static std::optional<Language> fromRawValue(std::string_view rawValue);
    static const std::array<Language, count>& allCases();

    std::string_view rawValue() const;
    std::int64_t tokenId() const;
    std::string_view englishName() const;
    // The 10-token decoder prompt; a new list on each call.
    std::vector<std::int64_t> promptSequence() const;

    constexpr Value value() const noexcept { return value_; }
    friend constexpr bool operator==(Language a, Language b) noexcept { return a.value_ == b.value_; }

private:
    Value value_;
};

}  // namespace CohereAsrConfig

class CohereAsrError : public platform::ErrorKind<CohereAsrError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { modelNotFound, encodingFailed, decodingFailed, invalidInput, generationFailed };

    static constexpr const char* domainName = "Vocalith.CohereAsrError";

    static CohereAsrError modelNotFound(std::string detail);
    static CohereAsrError encodingFailed(std::string detail);
    static CohereAsrError decodingFailed(std::string detail);
    static CohereAsrError invalidInput(std::string detail);
    static CohereAsrError generationFailed(std::string detail);

    Case errorCase() const noexcept { return case_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    CohereAsrError(Case c, std::string detail, std::string description);

    Case case_;
    std::string detail_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::CohereAsrConfig::Language> {
    std::size_t operator()(vocalith::CohereAsrConfig::Language l) const noexcept {
        return std::hash<std::string_view>()(l.rawValue());
    }
};
