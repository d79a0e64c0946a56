// The term-centric pass: for every term, the spans of two to four words that could be one of its
// multi-word forms, then the single words (or a word run together with the next one or two)
// that could be one of its one-word forms; then the spotter rescue for small vocabularies.

#include <algorithm>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/recognition/rescoring/PassThresholds.h"
#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

namespace vocalith {

namespace {

using rescoring::multiWordFloor;
// A following word this close to a one-word form is left out of the two-word compound, because it
// is a candidate by itself when the loop reaches it.
constexpr float nearMatch = 0.9f;
// Both minimum lengths are compared with the character count of the term's text, even when the
// form that matches is an alias of another length.
constexpr std::size_t twoWordCompoundMinLength = 4;
constexpr std::size_t threeWordCompoundMinLength = 8;
// Inclusive: a vocabulary of 10 terms still gets the rescue, one of 11 does not.
constexpr std::size_t spotterRescueMaxTerms = 10;

// There is no bounds check: the caller keeps first + count within `words`.
std::string joinedWords(const std::vector<VocabularyRescorer::WordTiming>& words, std::size_t first, std::size_t count) {
    std::string out;
    for (std::size_t k = first; k < first + count; ++k) {
        if (k > first) out += ' ';
        out += words[k].word;
    }
    return out;
}

// The first form with the highest similarity above 0; none when every form scores 0.
struct BestForm {
    // Points into the list the form was offered from, so that list must outlive this object and
    // must not grow meanwhile.
    const VocabularyRescorer::NormalizedForm* form = nullptr;
    float similarity = 0;
    // May be called with different texts on the same object. The single-word loop offers a word
    // first and then its compounds, and reads a rise in `similarity` as the compound matching
    // better.
    void offer(const VocabularyRescorer::NormalizedForm& f, std::string_view text) {
        const float s = stringSimilarity(f.normalized, text);
        if (s > similarity) form = &f, similarity = s;
    }
};

}  // namespace

// Candidates of all terms are collected first and applied together at the end. Each comparison
// therefore sees the words as transcribed, and terms that want the same words compete on equal
// footing instead of by vocabulary order.
VocabularyRescorer::RescoreOutput VocabularyRescorer::termCentricPass(
    std::string_view transcript, const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
    double frameDuration, float cbw, double marginSeconds, float minSimilarity, EvidenceCollector* collector) const {
    // Without words or frames there is nothing to compare, so the transcript comes back unchanged
    // and the spotter rescue is not tried either.
    if (wordTimings.empty() || logProbs.empty()) return RescoreOutput{std::string(transcript), {}, false, {}};

    if (debugMode) {
        debugLog("=== VocabularyRescorer (Constrained CTC - Term-Centric) ===");
        debugLog("Words: " + std::to_string(wordTimings.size()) + ", Frames: " + std::to_string(logProbs.size()));
        debugLog(rescoring::format("Frame duration: %.4fs", frameDuration));
        debugLog("CBW: " + decimalText(cbw) + ", Margin: " + decimalText(marginSeconds) +
                 "s, MinSimilarity: " + decimalText(minSimilarity));
    }

    // The normalized forms of the whole vocabulary. They keep one term from overwriting words that
    // already read as another.
    const auto forms = vocabularyForms(vocabulary);
    const std::size_t wordCount = wordTimings.size();
    // Normalized once, because the single-word loop visits each word again for every term. Indices
    // match `wordTimings`, so entries that normalize to nothing stay in place as empty strings and
    // are tested for below.
    std::vector<std::string> normalizedWords;
    normalizedWords.reserve(wordCount);
    for (const auto& w : wordTimings) normalizedWords.push_back(normalizeForMatching(w.word));

    std::vector<PendingReplacement> pending;
    // Refused candidates are recorded as evidence as well; only accepted ones are queued. The id
    // ties a queued entry to its record.
    const auto compareAndRecord = [&](CTCMatchCandidate candidate) {
        auto result = compareCtcScores(candidate, logProbs, frameDuration, cbw, marginSeconds);
        const auto id = recordCandidateEvidence(candidate, result, collector);
        const float similarity = candidate.similarity;
        if (result.shouldReplace) pending.push_back({id, std::move(candidate), std::move(result), similarity});
    };
    // Requires span >= 1 and first + span <= wordCount, since the times are read straight from the
    // first and last word. The alias stays empty when no form scored above 0.
    const auto makeCandidate = [&](CandidateOrigin origin, const CustomVocabularyTerm& term,
                                   const std::vector<int>& tokens, const BestForm& best, std::size_t first,
                                   std::size_t span) {
        CTCMatchCandidate c;
        c.origin = origin;
        c.vocabTerm = term.text;
        c.matchedAlias = best.form ? best.form->matchedAlias : std::nullopt;
        c.vocabTokens = tokens;
        c.similarity = best.similarity;
        c.spanLength = static_cast<int>(span);
        for (std::size_t k = 0; k < span; ++k) c.spanIndices.push_back(static_cast<int>(first + k));
        std::string phrase;
        for (const auto& w : wordsAtIndices(c.spanIndices, wordTimings)) phrase += (phrase.empty() ? "" : " ") + w;
        c.originalPhrase = std::move(phrase);
        c.tokenRange = tokenRangeOfSpan(c.spanIndices, wordTimings);
        c.spanStartTime = wordTimings[first].startTime;
        c.spanEndTime = wordTimings[first + span - 1].endTime;
        return c;
    };

    for (const auto& term : vocabulary.terms) {
        const std::size_t termLength = characterCount(term.text);
        if (termLength < static_cast<std::size_t>(std::max(vocabulary.minTermLength, 0))) {
            debugLog("  Skipping '" + term.text + "': too short (" + std::to_string(termLength) + " < " +
                     std::to_string(vocabulary.minTermLength) + " chars)");
            continue;
        }
        // Without token ids the CTC comparison has nothing to score for this term.
        const auto* tokens = termTokens(term);
        if (!tokens || tokens->empty()) continue;
        const auto termForms = termNormalizedForms(term, vocabulary);
        if (termForms.empty()) continue;

        // A term's own minimum replaces the pass-wide one even when it is lower. The multi-word
        // floor is still applied on top of it below.
        const float base = term.minSimilarity.value_or(minSimilarity);
        const std::string normalizedText = normalizeForMatching(term.text);
        const auto isOwnForm = [&](std::string_view n) {
            return std::any_of(termForms.begin(), termForms.end(), [&](const auto& f) { return f.normalized == n; });
        };
        // Split by the word count of each form, not of the term, so a two-word term with a
        // one-word alias goes through both searches.
        NormalizedFormList multiWordForms, oneWordForms;
        for (const auto& f : termForms) (f.wordCount >= 2 ? multiWordForms : oneWordForms).push_back(f);

        if (!multiWordForms.empty()) {
            int fewest = multiWordForms.front().wordCount, most = fewest;
            for (const auto& f : multiWordForms) fewest = std::min(fewest, f.wordCount), most = std::max(most, f.wordCount);
            // Forms of five or more words have no span to try; the one-word forms still run below.
            const std::size_t shortest = static_cast<std::size_t>(std::max(2, fewest));
            // Spans may be one word longer than the longest form, in case the transcript broke a
            // word in two, with a cap of four. Forms of two words give spans of 2 and 3; forms of
            // three words give 3 and 4.
            const std::size_t longest = static_cast<std::size_t>(std::min(4, most + 1));
            for (std::size_t length = shortest; length <= longest && length <= wordCount; ++length) {
                for (std::size_t start = 0; start + length <= wordCount; ++start) {
                    const std::string phrase = joinedWords(wordTimings, start, length);
                    const std::string normalizedPhrase = normalizeForMatching(phrase);
                    if (normalizedPhrase.empty()) continue;
                    BestForm best;
                    for (const auto& f : multiWordForms) best.offer(f, normalizedPhrase);
                    // The span already reads as the term itself, so there is nothing to replace.
                    if (normalizedPhrase == normalizedText) continue;
                    // A span equal to another form of this same term passes on purpose: that is
                    // how a transcribed alias can become the term's text.
                    if (forms.contains(normalizedPhrase) && !isOwnForm(normalizedPhrase)) {
                        debugLog("  [MULTI] Skipping '" + term.text + "': phrase '" + phrase +
                                 "' matches another vocab term");
                        continue;
                    }
                    // `base` can raise the limit above the multi-word floor but not lower it.
                    if (best.similarity < std::max(multiWordFloor, base)) continue;
                    // Each span that passes is compared separately, so overlapping spans of one
                    // term can both be queued. applyPendingReplacements lets at most one of them
                    // have the shared words.
                    compareAndRecord(
                        makeCandidate(CandidateOrigin::termCentricMultiWord, term, *tokens, best, start, length));
                }
            }
        }

        if (oneWordForms.empty()) continue;
        for (std::size_t w = 0; w < wordCount; ++w) {
            const std::string& n = normalizedWords[w];
            if (n.empty() || n == normalizedText) continue;
            // Tested on the first word alone, so a word that reads as another term cannot start a
            // compound either.
            if (forms.contains(n) && !isOwnForm(n)) {
                debugLog("  Skipping '" + term.text + "': word '" + wordTimings[w].word + "' matches another vocab term");
                continue;
            }
            BestForm best;
            for (const auto& f : oneWordForms) best.offer(f, n);
            std::size_t span = 1;

            const std::string* next = w + 1 < wordCount ? &normalizedWords[w + 1] : nullptr;
            const std::string* after = w + 2 < wordCount ? &normalizedWords[w + 2] : nullptr;
            if (next && !next->empty()) {
                // Joining must not swallow a following word that is nearly the term on its own.
                const bool nextNearlyMatches = std::any_of(oneWordForms.begin(), oneWordForms.end(), [&](const auto& f) {
                    return stringSimilarity(f.normalized, *next) >= nearMatch;
                });
                if (termLength >= twoWordCompoundMinLength && !nextNearlyMatches) {
                    const std::string compound = n + *next;
                    const float before = best.similarity;
                    for (const auto& f : oneWordForms) best.offer(f, compound);
                    // Only a strict gain widens the span. If the word scores 0.5 and the two-word
                    // compound 0.8, the span becomes 2; a compound that also scores 0.5 leaves it
                    // at 1.
                    if (best.similarity > before) span = 2;
                }
                // Compared with the best of the one-word and two-word readings. After 0.8 for two
                // words, three words scoring 0.8 keep the span at 2.
                if (after && !after->empty() && termLength >= threeWordCompoundMinLength &&
                    !anyFormNearlyMatches(oneWordForms, *next, *after)) {
                    const std::string compound = n + *next + *after;
                    const float before = best.similarity;
                    for (const auto& f : oneWordForms) best.offer(f, compound);
                    if (best.similarity > before) span = 3;
                }
            }

            float threshold;
            if (span == 1) {
                threshold = lengthRatioAdjustedThreshold(best.similarity, base, n, term.text);
                // A stopword alone is not replaced here, but it may begin a compound. That is why
                // the test waits until the span is known.
                if (stopwords().contains(n)) {
                    debugLog("    [STOPWORD] '" + n + "' is a stopword, skipping replacement with '" + term.text + "'");
                    continue;
                }
            } else {
                threshold = std::max(multiWordFloor, base);
                std::vector<std::string> spanWords(normalizedWords.begin() + static_cast<std::ptrdiff_t>(w),
                                                   normalizedWords.begin() + static_cast<std::ptrdiff_t>(w + span));
                // One stopword anywhere in the compound raises the limit to at least
                // stopwordSpanSimilarity. Taking the maximum means a stricter limit from the term
                // stays in force.
                if (std::any_of(spanWords.begin(), spanWords.end(),
                                [](const std::string& s) { return spanStopwords().contains(s); })) {
                    threshold = std::max(ContextBiasingConstants::stopwordSpanSimilarity, threshold);
                    if (debugMode) debugLog(stopwordSpanMessage(spanWords, threshold));
                }
            }
            if (best.similarity < threshold) continue;
            // At most one candidate for each starting word and term. The origin says single word
            // even when the span is 2 or 3, because it names the kind of form that matched.
            compareAndRecord(makeCandidate(CandidateOrigin::termCentricSingleWord, term, *tokens, best, w, span));
        }
    }

    // Runs last and adds to the same `pending`, so rescued candidates compete with those above. On
    // a full tie the stable sort in applyPendingReplacements favours the earlier entries.
    if (config.spotterRescueEnabled && vocabulary.terms.size() <= spotterRescueMaxTerms)
        spotterRescuePass(frameDuration, cbw, marginSeconds, wordTimings, logProbs, forms, pending, collector);
    // Nothing has been claimed or replaced before this pass, hence the two empty arguments.
    return applyPendingReplacements(pending, wordTimings, {}, {}, collector, transcript);
}

}  // namespace vocalith
