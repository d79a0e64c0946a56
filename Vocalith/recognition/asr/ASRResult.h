#pragma once
// What a transcription returns: text, confidence, timings; and the word timings derived from the
// token timings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Vocalith/foundation/ASRPerformanceMetrics.h"

namespace vocalith {

struct TokenTiming {
    std::string token;  // the piece, with every word-boundary marker turned into a space
    std::int64_t tokenId = 0;
    double startTime = 0;  // seconds
    double endTime = 0;    // seconds
    float confidence = 0;
    bool operator==(const TokenTiming&) const = default;
};

struct WordTiming {
    std::string word;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const WordTiming&) const = default;
};

struct ASRResult {
    std::string text;
    float confidence = 0;
    double duration = 0;        // seconds of audio
    double processingTime = 0;  // wall-clock seconds until decoding finished
    std::optional<std::vector<TokenTiming>> tokenTimings;
    std::optional<ASRPerformanceMetrics> performanceMetrics;
    std::optional<std::vector<std::string>> ctcDetectedTerms;
    std::optional<std::vector<std::string>> ctcAppliedTerms;

    // Real-time factor in single precision, unguarded: a zero processing time gives infinity.
    float rtfx() const noexcept { return static_cast<float>(duration) / static_cast<float>(processingTime); }

    // A copy with rewritten text; the token timings still describe the text before rescoring.
    ASRResult withRescoring(std::string newText, std::optional<std::vector<std::string>> detected,
                            std::optional<std::vector<std::string>> applied) const;

    bool operator==(const ASRResult&) const = default;
};

// Joins sub-word pieces into words: a piece that starts with the marker or a space begins a word,
// any other piece is glued to the word before it; "<blank>" and "<pad>" are skipped.
std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings);

// JSON keys are the field names; optional fields of ASRResult are written only when present.
// Reading throws nlohmann::json::exception when a required key is missing or mistyped.
void to_json(nlohmann::json& json, const TokenTiming& timing);
void from_json(const nlohmann::json& json, TokenTiming& timing);
void to_json(nlohmann::json& json, const WordTiming& timing);
void from_json(const nlohmann::json& json, WordTiming& timing);
void to_json(nlohmann::json& json, const ASRResult& result);
void from_json(const nlohmann::json& json, ASRResult& result);

}  // namespace vocalith
