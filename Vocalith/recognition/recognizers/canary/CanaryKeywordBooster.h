#pragma once
// Corrects a finished Canary transcript towards a custom vocabulary: the CTC keyword spotter
// listens to the same audio, the best detection of each term is kept, and the transcript is
// edited word by word (a term already present is left alone, a close stretch is replaced, a
// confident term that matches nothing may be inserted where its detection time points).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"
#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

struct CanaryKeywordBooster {
    struct Result {
        std::string text;
        std::vector<std::string> detected;  // ascending, each lower-cased text once
        std::vector<std::string> applied;   // in the order applied
        bool operator==(const Result&) const = default;
    };

    CtcKeywordSpotter spotter;
    std::shared_ptr<const CtcTokenizer> tokenizer;
    float minScore;
    float minSimilarity;
    float maxSimilarity;
    bool insertOnMiss;
    float insertScoreFloor;

    // The 110M CTC set (fetched unless present), its tokenizer and a spotter; maxSimilarity 0.97.
    static CanaryKeywordBooster load(float minScore, float minSimilarity, bool insertOnMiss, float insertScoreFloor);

    Result boost(const std::string& transcript, std::span<const float> audioSamples,
                 const CustomVocabularyContext& vocabulary) const;
    // The editing alone, from the spotter's detections (in the order it gave them) over audio of
    // `sampleCount` samples.
    Result applyDetections(const std::string& transcript, std::size_t sampleCount,
                           const std::vector<CtcKeywordSpotter::KeywordDetection>& detections) const;
};

// Lower-cased, every punctuation character (Unicode general category P) removed.
std::string normalizedWindowText(std::string_view text);

}  // namespace vocalith
