// The word-centric pass: for every transcript word, the terms that the candidate search finds for
// it (alone or with up to three following words), screened and compared over the span's frames.

#include <algorithm>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/rescoring/PassThresholds.h"
#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

namespace {

using rescoring::multiWordFloor;
// Caps a span at four words: the word itself plus three that follow it, as far as the candidate
// search looks ahead.
constexpr std::size_t maxFollowingWords = 3;
constexpr std::size_t loggedCandidates = 5;

// Joins `count` parts from index `first` with single spaces; a count of 0 gives an empty string.
// The caller must keep `first + count` within the vector, as nothing is checked here.
std::string joined(const std::vector<std::string>& parts, std::size_t first, std::size_t count) {
    std::string out;
    for (std::size_t k = first; k < first + count; ++k) {
        if (k > first) out += ' ';
        out += parts[k];
    }
    return out;
}

}  // namespace

// Each word is taken in turn as the start of a span. Its candidates pass cheap text checks first,
// and only the survivors reach the CTC comparison. Accepted ones are merely queued, so several may
// claim the same words until applyPendingReplacements settles them.
VocabularyRescorer::RescoreOutput VocabularyRescorer::wordCentricPass(
    std::string_view transcript, const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
    double frameDuration, float cbw, double marginSeconds, float minSimilarity, EvidenceCollector* collector) const {
    // Without words or frames there is nothing to compare, so the transcript comes back as it was
    // and the collector is left untouched.
    if (wordTimings.empty() || logProbs.empty()) return RescoreOutput{std::string(transcript), {}, false, {}};

    if (debugMode) {
        debugLog("=== VocabularyRescorer (Constrained CTC - Word-Centric) ===");
        debugLog("Words: " + std::to_string(wordTimings.size()) + ", Frames: " + std::to_string(logProbs.size()) +
                 ", Vocab: " + std::to_string(vocabulary.terms.size()));
        debugLog(rescoring::format("Frame duration: %.4fs", frameDuration));
        debugLog("CBW: " + decimalText(cbw) + ", Margin: " + decimalText(marginSeconds) +
                 "s, MinSimilarity: " + decimalText(minSimilarity));
        debugLog(useBKTree ? "Mode: BK-tree O(W \u00d7 log V)" : "Mode: linear O(W \u00d7 V)");
    }

    const auto forms = vocabularyForms(vocabulary);
    // The search gets the lowest minimum in play, so that a term with a laxer limit of its own can
    // still be found. With minSimilarity 0.6 and one term set to 0.5 it searches at 0.5; the check
    // on each match below then holds the other terms to 0.6 again. A stricter term does not raise
    // this value.
    float searchThreshold = minSimilarity;
    for (const auto& term : vocabulary.terms)
        if (term.minSimilarity) searchThreshold = std::min(searchThreshold, *term.minSimilarity);
    // `normalized` and `heard` both run parallel to `wordTimings`, so one index serves all three.
    // Words that normalise to nothing keep their empty slot for that reason.
    std::vector<std::string> normalized;
    normalized.reserve(wordTimings.size());
    for (const auto& w : wordTimings) normalized.push_back(normalizeForMatching(w.word));
    std::vector<std::string> heard;
    heard.reserve(wordTimings.size());
    for (const auto& w : wordTimings) heard.push_back(w.word);

    std::vector<PendingReplacement> pending;
    for (std::size_t i = 0; i < wordTimings.size(); ++i) {
        // A word made only of dropped characters, such as a lone dash of another kind than the
        // hyphen, cannot start a span.
        if (normalized[i].empty()) continue;
        std::vector<std::string> following;
        // Stops at the first word that normalises to nothing instead of stepping over it, which
        // keeps every span an unbroken run of indices. For i = 2 in a ten-word transcript it takes
        // words 3, 4 and 5; if word 4 is empty, only word 3.
        for (std::size_t k = i + 1; k < wordTimings.size() && k <= i + maxFollowingWords && !normalized[k].empty(); ++k)
            following.push_back(normalized[k]);

        const auto candidates = findCandidates(normalized[i], following, minSimilarity, searchThreshold);
        if (candidates.empty()) continue;
        if (debugMode) {
            std::string line = "  '" + wordTimings[i].word + "' -> " + std::to_string(candidates.size()) + " candidates: ";
            for (std::size_t c = 0; c < std::min(candidates.size(), loggedCandidates); ++c) {
                if (c > 0) line += ", ";
                line += candidates[c].term.text + rescoring::format("(sim=%.2f, span=%d)",
                                                                    static_cast<double>(candidates[c].similarity),
                                                                    candidates[c].spanLength);
            }
            debugLog(line);
        }

        for (const auto& match : candidates) {
            const auto& term = match.term;
            // The minimum is raised to 0 before the cast, because a negative value would turn into
            // a huge unsigned number and rule out every term.
            if (characterCount(term.text) < static_cast<std::size_t>(std::max(vocabulary.minTermLength, 0))) continue;
            const auto* tokens = termTokens(term);
            if (!tokens || tokens->empty()) continue;

            // The search never offers a span past the words it was given.
            const std::size_t span = static_cast<std::size_t>(std::clamp(match.spanLength, 1, static_cast<int>(following.size()) + 1));
            // The phrase as heard goes into the candidate and the logs; its normalised twin serves
            // the text comparisons below.
            const std::string phrase = joined(heard, i, span);
            const std::string normalizedPhrase = joined(normalized, i, span);

            // The words already say the term, so no comparison is spent on them. Heard "kestrel,"
            // and the term "Kestrel" both normalise to "kestrel" and are skipped.
            if (normalizeForMatching(term.text) == normalizedPhrase) continue;
            // A phrase that is itself a vocabulary form is given up only to a term that owns that
            // form. Otherwise one vocabulary term could overwrite another that was heard
            // correctly.
            if (forms.contains(normalizedPhrase)) {
                const auto own = termNormalizedForms(term, vocabulary);
                if (std::none_of(own.begin(), own.end(), [&](const auto& f) { return f.normalized == normalizedPhrase; })) {
                    debugLog("  Skipping '" + term.text + "': phrase '" + phrase + "' matches another vocab term");
                    continue;
                }
            }

            const float base = term.minSimilarity.value_or(minSimilarity);
            float threshold = base;
            if (span >= 2) {
                // A term's own minimum can raise the bar for a span but not lower it below the
                // multi-word floor.
                threshold = std::max(multiWordFloor, base);
                const bool hasStopword = std::any_of(normalized.begin() + static_cast<std::ptrdiff_t>(i),
                                                     normalized.begin() + static_cast<std::ptrdiff_t>(i + span),
                                                     [](const std::string& w) { return spanStopwords().contains(w); });
                // A stopword inside a span only raises the threshold, whereas a single word that
                // is a stopword is rejected outright in the other branch.
                if (hasStopword) {
                    threshold = std::max(ContextBiasingConstants::stopwordSpanSimilarity, threshold);
                    if (debugMode)
                        debugLog(stopwordSpanMessage(std::vector<std::string>(normalized.begin() + static_cast<std::ptrdiff_t>(i),
                                                                              normalized.begin() + static_cast<std::ptrdiff_t>(i + span)),
                                                     threshold));
                }
            } else {
                threshold = lengthRatioAdjustedThreshold(match.similarity, base, normalized[i], term.text);
                if (stopwords().contains(normalized[i])) {
                    debugLog("    [STOPWORD] '" + normalized[i] + "' is a stopword, skipping replacement with '" +
                             term.text + "'");
                    continue;
                }
            }
            // This is where the per-term limit takes effect after the wider search; a similarity
            // equal to the threshold passes.
            if (match.similarity < threshold) continue;

            CTCMatchCandidate candidate;
            candidate.origin = CandidateOrigin::wordCentric;
            candidate.originalPhrase = phrase;
            candidate.vocabTerm = term.text;
            candidate.vocabTokens = *tokens;
            candidate.similarity = match.similarity;
            candidate.spanLength = static_cast<int>(span);
            // Consecutive indices are needed for the evidence to carry a real word range. For i =
            // 4 and a span of 3 they are 4, 5 and 6.
            for (std::size_t k = 0; k < span; ++k) candidate.spanIndices.push_back(static_cast<int>(i + k));
            candidate.tokenRange = tokenRangeOfSpan(candidate.spanIndices, wordTimings);
            candidate.spanStartTime = wordTimings[i].startTime;
            // The span ends with its last word, at i + span - 1, so a single word uses its own end
            // time.
            candidate.spanEndTime = wordTimings[i + span - 1].endTime;
            auto result = compareCtcScores(candidate, logProbs, frameDuration, cbw, marginSeconds);
            // Recorded whether or not the comparison passed, and before the candidate and result
            // are moved into `pending`. The ID links the queued replacement to its evidence entry.
            const auto id = recordCandidateEvidence(candidate, result, collector);
            if (result.shouldReplace)
                pending.push_back({id, std::move(candidate), std::move(result), match.similarity});
        }
    }
    // No words are claimed and no results exist beforehand, so the queued replacements compete
    // only with one another.
    return applyPendingReplacements(pending, wordTimings, {}, {}, collector, transcript);
}

}  // namespace vocalith
