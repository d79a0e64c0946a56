#pragma once
// Finds the terms of a custom vocabulary in 16 kHz mono audio: the CTC model set gives one row
// of log-probabilities per encoder frame (long audio in overlapping windows, averaged where they
// overlap), and every term's token ids are aligned against those rows.

#include <optional>
#include <span>
#include <vector>

#include "Vocalith/recognition/ctc/CtcDPAlgorithm.h"
#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

struct CtcKeywordSpotter {
    struct CtcLogProbResult {
        CtcLogProbs logProbs;
        double frameDuration = 0;  // seconds per frame
        int totalFrames = 0;
        int audioSamplesUsed = 0;
    };

    struct KeywordDetection {
        CustomVocabularyTerm term;
        float score = 0;
        int totalFrames = 0;
        int startFrame = 0;
        int endFrame = 0;  // exclusive
        double startTime = 0;
        double endTime = 0;
        bool operator==(const KeywordDetection&) const = default;
    };

    struct SpotKeywordsResult {
        std::vector<KeywordDetection> detections;  // by term in vocabulary order, then by start frame
        CtcLogProbs logProbs;
        double frameDuration = 0;
        int totalFrames = 0;
    };

    // A score with the frames of its alignment (absolute frames of the matrix).
    struct ConstrainedScore {
        float score = 0;
        int startFrame = 0;
        int endFrame = 0;
        bool operator==(const ConstrainedScore&) const = default;
    };

    CtcKeywordSpotter(CtcModels models, int blankId);

    AppLogger logger{"CtcKeywordSpotter"};
    CtcModels models;
    int blankId;
    int sampleRate = 16000;
    int maxModelSamples = 240000;      // one model window, 15 s
    int chunkOverlapSamples = 32000;   // 2 s
    bool debugMode = false;
    float temperature = ContextBiasingConstants::ctcTemperature;
    float blankBias = ContextBiasingConstants::blankBias;

    // Runs the models over the samples, then spots. Model failures are thrown.
    SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> audioSamples,
                                                const CustomVocabularyContext& customVocabulary,
                                                std::optional<float> minScore) const;
    SpotKeywordsResult spotKeywordsFromLogProbs(const CtcLogProbs& logProbs, double frameDuration,
                                                const CustomVocabularyContext& customVocabulary,
                                                std::optional<float> minScore) const;

    static CtcLogProbs applyLogSoftmax(const CtcLogProbs& rawLogits, int blankId, float temperature, float blankBias);

    // The best per-token score of the tokens inside frames [startFrame, endFrame); negative
    // infinity when they cannot fit there.
    float scoreTokens(const CtcLogProbs& logProbs, std::span<const int> tokenIds, int startFrame, int endFrame) const;
    ConstrainedScore constrainedCtcScore(const CtcLogProbs& logProbs, std::span<const int> keywordTokens, int startFrame,
                                         int endFrame) const;

    CtcLogProbResult computeLogProbs(std::span<const float> audioSamples) const;
    // One model window of at most `maxModelSamples` samples.
    CtcLogProbResult computeWindowLogProbs(std::span<const float> audioSamples) const;
    // The rows that cover `sampleCount` real samples of a padded window.
    CtcLogProbs trimFrames(CtcLogProbs rows, int sampleCount) const;
    // The log of the mean of two rows' probabilities, as long as the shorter row.
    static std::vector<float> averageRows(const std::vector<float>& a, const std::vector<float>& b);
};

}  // namespace vocalith
