#pragma once
// The vocabulary rescorer's record and everything its passes share: the configuration, the word
// timings built from token timings, the candidate search, the constrained CTC comparison, the
// matching functions, the ordering and applying of pending replacements, and the evidence log.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Vocalith/recognition/asr/ASRResult.h"
#include "Vocalith/recognition/ctc/CtcKeywordSpotter.h"
#include "Vocalith/recognition/ctc/CtcTokenizer.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/rescoring/BKTree.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

// A half-open range of indices or byte offsets.
struct IndexRange {
    int lowerBound = 0;
    int upperBound = 0;
    bool isEmpty() const noexcept { return upperBound <= lowerBound; }
    bool operator==(const IndexRange&) const = default;
};

// A token piece that starts a word: it begins with "▁" (U+2581) or a space.
bool isWordBoundary(std::string_view piece);
// The piece without its word-boundary mark.
std::string_view stripWordBoundaryPrefix(std::string_view piece);

struct VocabularyRescorer {
    struct Config {
        bool useAdaptiveThresholds = true;
        int referenceTokenCount = 3;
        int shortTermCbwTaperPivot = 1;  // below 2 the taper is off
        float shortTermCbwTaperExponent = 2.0f;
        float spotterRescueMinSimilarity = 0.0f;
        float spotterRescueMultiWordMinSimilarity = 0.0f;
        bool spotterRescueEnabled = true;

        bool operator==(const Config&) const = default;

        // The defaults with the environment overrides, read once, on the first call in the process.
        static const Config& defaults();

        // The boost weight scaled by the term's token count.
        float adaptiveCbw(float baseCbw, int tokenCount) const;
    };

    struct WordTiming {
        std::string word;  // without its word-boundary mark
        double startTime = 0;
        double endTime = 0;
        std::optional<IndexRange> tokenRange;  // token-timing indices; none when the word's tokens were interrupted
        bool operator==(const WordTiming&) const = default;
    };

    enum class CandidateOrigin { wordCentric, termCentricSingleWord, termCentricMultiWord, spotterRescue };
    static std::string_view rawValue(CandidateOrigin origin);
    static std::optional<CandidateOrigin> candidateOrigin(std::string_view rawValue);

    enum class LegacyApplicationOutcome { applied, rejectedByComparison, unavailableEvidence, supersededByOverlap };
    static std::string_view rawValue(LegacyApplicationOutcome outcome);
    static std::optional<LegacyApplicationOutcome> legacyApplicationOutcome(std::string_view rawValue);

    struct CandidateMatch {
        CustomVocabularyTerm term;
        float similarity = 0;
        int spanLength = 1;
        bool operator==(const CandidateMatch&) const = default;
    };

    struct CTCMatchCandidate {
        CandidateOrigin origin = CandidateOrigin::wordCentric;
        std::string originalPhrase;  // the span's words joined by one space
        std::string vocabTerm;       // the term's text
        std::optional<std::string> matchedAlias;
        std::vector<int> vocabTokens;
        float similarity = 0;
        int spanLength = 1;
        std::vector<int> spanIndices;
        std::optional<IndexRange> tokenRange;
        double spanStartTime = 0;
        double spanEndTime = 0;
        bool operator==(const CTCMatchCandidate&) const = default;
    };

    struct CTCMatchResult {
        bool shouldReplace = false;
        bool comparisonWasPerformed = false;
        float originalScore = 0;
        float boostedVocabScore = 0;
        std::optional<float> rawVocabularyCTCScore;  // each of the three only when finite
        std::optional<float> rawOriginalCTCScore;
        std::optional<float> effectiveBoost;
        std::string replacement;
        std::string reason;
        bool operator==(const CTCMatchResult&) const = default;
    };

    struct PendingReplacement {
        std::optional<int> candidateID;
        CTCMatchCandidate candidate;
        CTCMatchResult result;
        float similarity = 0;
    };

    struct RescoringResult {
        std::string originalWord;
        float originalScore = 0;
        std::optional<std::string> replacementWord;
        std::optional<float> replacementScore;
        bool shouldReplace = false;
        std::string reason;
        bool operator==(const RescoringResult&) const = default;
    };

    struct RescoreOutput {
        std::string text;
        std::vector<RescoringResult> replacements;
        bool wasModified = false;
        std::vector<std::string> detectedTerms;
        bool operator==(const RescoreOutput&) const = default;
    };

    struct NormalizedForm {
        std::string normalized;
        int wordCount = 0;
        std::optional<std::string> matchedAlias;  // none for the term's own text
        bool operator==(const NormalizedForm&) const = default;
    };

    struct CandidateEvidence {
        int candidateID = 0;
        CandidateOrigin origin = CandidateOrigin::wordCentric;
        std::string basePhrase;
        std::string canonicalTerm;
        std::optional<std::string> matchedAlias;
        float similarity = 0;
        std::optional<float> rawVocabularyCTCScore;
        std::optional<float> rawOriginalCTCScore;
        std::optional<float> effectiveBoost;
        IndexRange wordRange;  // 0..<0 when the span's indices are empty or not consecutive
        std::optional<IndexRange> tokenRange;
        std::optional<IndexRange> baseTextUTF8Range;
        std::optional<double> startTime;
        std::optional<double> endTime;
        bool comparisonPassed = false;
        LegacyApplicationOutcome legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
        std::string reason;
        bool operator==(const CandidateEvidence&) const = default;
    };

    struct CandidateEvidenceOutput {
        std::string baseText;
        std::vector<std::string> baseWords;
        std::vector<CandidateEvidence> candidates;
        bool operator==(const CandidateEvidenceOutput&) const = default;
    };

    // Filled by a pass during one evidence call only.
    struct EvidenceCollector {
        std::string baseText;
        std::vector<std::string> baseWords;
        std::vector<std::optional<IndexRange>> baseWordRanges;
        std::vector<CandidateEvidence> candidates;
    };

    AppLogger logger{"VocabularyRescorer"};
    CtcKeywordSpotter spotter;
    CustomVocabularyContext vocabulary;
    std::shared_ptr<const CtcTokenizer> ctcTokenizer;  // none: no comparison is performed
    bool debugMode = false;
    bool useBKTree = false;
    std::optional<BKTree> bkTree;
    int bkTreeMaxDistance = 3;
    Config config;

    // Loads the tokenizer of `ctcModelDirectory`, or of the default CTC model folder; its errors
    // pass unchanged. No BK-tree is built.
    static VocabularyRescorer create(CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
                                     const std::optional<std::filesystem::path>& ctcModelDirectory);

    static std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings);

    // Terms that the normalised word, alone, run together with the next one or two words, or as a
    // phrase with up to three following words, may stand for; best first.
    std::vector<CandidateMatch> findCandidates(std::string_view word, const std::vector<std::string>& followingWords,
                                               float minSimilarity,
                                               std::optional<float> searchThreshold = std::nullopt) const;
    // The same search with `search` in the BK-tree's place (no search: the linear path over the
    // vocabulary's own texts). `BKTree::scan` finds what the tree finds by comparing with every term.
    using TermSearch = std::function<std::vector<BKTree::SearchResult>(std::string_view query, int maxDistance)>;
    std::vector<CandidateMatch> findCandidatesThrough(const TermSearch& search, std::string_view word,
                                                      const std::vector<std::string>& followingWords,
                                                      float minSimilarity,
                                                      std::optional<float> searchThreshold = std::nullopt) const;

    // Whether the term, once boosted, explains the span's frames better than the heard phrase.
    CTCMatchResult compareCtcScores(const CTCMatchCandidate& candidate, const CtcLogProbs& logProbs,
                                    double frameDuration, float cbw, double marginSeconds) const;

    // Short heard words against long terms need a higher similarity.
    float lengthRatioAdjustedThreshold(float similarity, float threshold, std::string_view word,
                                       std::string_view termText) const;

    // The two ways of finding terms in a transcript. The word-centric pass asks, for every word,
    // which terms resemble it (through the candidate search); the term-centric pass asks, for
    // every term, which words and spans of up to four words could be it, and ends with the
    // spotter rescue for small vocabularies. Neither changes text itself: both hand their pending
    // replacements to applyPendingReplacements.
    RescoreOutput wordCentricPass(std::string_view transcript, const std::vector<WordTiming>& wordTimings,
                                  const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
                                  float minSimilarity, EvidenceCollector* collector) const;
    RescoreOutput termCentricPass(std::string_view transcript, const std::vector<WordTiming>& wordTimings,
                                  const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
                                  float minSimilarity, EvidenceCollector* collector) const;
    // Offers every term the keyword spotter finds in the frames for the words the detection lies
    // on, whatever the transcript says there; appends the accepted ones to `pending`.
    void spotterRescuePass(double frameDuration, float cbw, double marginSeconds,
                           const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
                           const std::unordered_set<std::string>& vocabularyForms,
                           std::vector<PendingReplacement>& pending, EvidenceCollector* collector) const;

    // The entry points: the rescored transcript, or the evidence of every compared candidate.
    RescoreOutput ctcTokenRescore(std::string_view transcript, const std::vector<TokenTiming>& tokenTimings,
                                  const CtcLogProbs& logProbs, double frameDuration, float cbw, double marginSeconds,
                                  float minSimilarity) const;
    CandidateEvidenceOutput ctcTokenEvaluateCandidates(std::string_view transcript,
                                                       const std::vector<TokenTiming>& tokenTimings,
                                                       const CtcLogProbs& logProbs, double frameDuration, float cbw,
                                                       double marginSeconds, float minSimilarity) const;

    // Orders the pending replacements, drops overlaps and applies them to `words`. The transcript
    // comes back unchanged when nothing is replaced.
    RescoreOutput applyPendingReplacements(const std::vector<PendingReplacement>& pending,
                                           std::vector<WordTiming> words, std::set<int> claimed,
                                           std::vector<RescoringResult> results, EvidenceCollector* collector,
                                           std::string_view transcript) const;

    // The words a keyword detection lies on: the overlapping run, else the word with the nearest
    // midpoint within `maxDistance` seconds; empty for none.
    std::vector<int> nearestWordForDetection(const std::vector<WordTiming>& words, double startTime, double endTime,
                                             double maxDistance) const;

    // Appends the evidence of one comparison and returns its ID; none without a collector.
    static std::optional<int> recordCandidateEvidence(const CTCMatchCandidate& candidate, const CTCMatchResult& result,
                                                      EvidenceCollector* collector);

    // Logs at debug level when `debugMode` is set.
    void debugLog(std::string_view message) const;
};

// The text lower-cased, with letters, marks, digits, apostrophes and hyphens kept, runs of
// spaces, tabs and line feeds made one space, and everything else dropped.
std::string normalizeForMatching(std::string_view text);
// 1 - edit distance / longer length, over the lower-cased texts' characters; 1 for two empty texts.
float stringSimilarity(std::string_view a, std::string_view b);

using NormalizedFormList = std::vector<VocabularyRescorer::NormalizedForm>;
std::unordered_set<std::string> vocabularyForms(const CustomVocabularyContext& vocabulary);
NormalizedFormList normalizedForms(std::string_view text, const std::vector<std::string>& aliases);
NormalizedFormList termNormalizedForms(const CustomVocabularyTerm& term, const CustomVocabularyContext& vocabulary);
std::optional<IndexRange> tokenRangeOfSpan(const std::vector<int>& spanIndices,
                                           const std::vector<VocabularyRescorer::WordTiming>& words);
std::vector<std::string> wordsAtIndices(const std::vector<int>& indices,
                                        const std::vector<VocabularyRescorer::WordTiming>& words);
// The term's CTC token ids, else its token ids; null when it has neither.
const std::vector<int>* termTokens(const CustomVocabularyTerm& term);
bool anyFormNearlyMatches(const NormalizedFormList& forms, std::string_view word1, std::string_view word2);

// Stopwords for single words and for spans of two or more words, compared with normalised words.
const std::unordered_set<std::string>& stopwords();
const std::unordered_set<std::string>& spanStopwords();

// The term with its first character capitalised when the phrase's first word starts with a capital.
std::string matchLeadingCapital(std::string_view term, std::string_view originalPhrase);
std::string stopwordSpanMessage(const std::vector<std::string>& spanWords, float threshold);
// The reason an evidence entry shows when some diagnostic score is missing.
std::string evidenceReason(std::string_view reason, bool comparisonWasPerformed, bool comparisonPassed);

// Each word's UTF-8 byte range in the text when the words lie over it in exactly one way; else none for all.
std::vector<std::optional<IndexRange>> alignWordsToText(std::string_view text, const std::vector<std::string>& words);
// Settles every passed entry as applied or superseded by an overlapping replacement.
void finalizeEvidenceOutcomes(std::vector<VocabularyRescorer::CandidateEvidence>& candidates,
                              const std::set<int>& appliedIDs);

}  // namespace vocalith
