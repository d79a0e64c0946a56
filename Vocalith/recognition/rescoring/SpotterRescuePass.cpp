// The spotter rescue: the keyword spotter searches the frames for every term, whatever the
// transcript says, and each detection is snapped to the words it lies on and offered for them.

#include <algorithm>
#include <unordered_set>

#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

namespace {

constexpr float rescueMinScore = -10.0f;
// Only used when a detection overlaps no word at all. It bounds the distance between the middle of
// the detection and the middle of the nearest word.
constexpr double snapLimitSeconds = 0.5;
// A detection lying on five or more words is dropped whole, not trimmed to four.
constexpr std::size_t maxSnappedWords = 4;

}  // namespace

// Accepted candidates are appended to `pending`, which may already hold those of the term-centric
// pass. Nothing is replaced here, so candidates that want the same words are settled later by
// applyPendingReplacements.
void VocabularyRescorer::spotterRescuePass(double frameDuration, float cbw, double marginSeconds,
                                           const std::vector<WordTiming>& wordTimings, const CtcLogProbs& logProbs,
                                           const std::unordered_set<std::string>& forms,
                                           std::vector<PendingReplacement>& pending,
                                           EvidenceCollector* collector) const {
    auto detections = spotter.spotKeywordsFromLogProbs(logProbs, frameDuration, vocabulary, rescueMinScore).detections;
    if (detections.empty()) return;
    // The order matters for `seen` below: the first detection of a term at a place wins, so the
    // highest score has to come first. Equal scores keep the spotter's order.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });

    // Keys are the lowercased term, the first word index and the word count, so a term on words 3
    // and 4 ends in ":3:2". The indices are consecutive, so these two numbers fix the place. The
    // same term on word 3 alone is a different key and gets its own try.
    std::unordered_set<std::string> seen;
    for (const auto& detection : detections) {
        const auto& term = detection.term;
        // The clamp to 0 comes before the cast because a negative minTermLength would become a
        // huge unsigned number and drop every term.
        if (characterCount(term.text) < static_cast<std::size_t>(std::max(vocabulary.minTermLength, 0))) continue;
        const auto indices = nearestWordForDetection(wordTimings, detection.startTime, detection.endTime, snapLimitSeconds);
        if (indices.empty() || indices.size() > maxSnappedWords) continue;
        // The strongest detection of a term at a place is the only one tried there, even when it
        // fails a later screen.
        if (!seen.insert(term.textLowercased + ":" + std::to_string(indices.front()) + ":" +
                         std::to_string(indices.size()))
                 .second)
            continue;

        const auto words = wordsAtIndices(indices, wordTimings);
        std::string phrase;
        for (const auto& w : words) phrase += (phrase.empty() ? "" : " ") + w;
        const std::string normalizedPhrase = normalizeForMatching(phrase);
        const auto termForms = termNormalizedForms(term, vocabulary);
        // Stricter than the term-centric pass, which still compares a phrase equal to one of the
        // term's other forms. Here such a phrase ends the attempt.
        const bool ownForm = std::any_of(termForms.begin(), termForms.end(),
                                         [&](const auto& f) { return f.normalized == normalizedPhrase; });
        // The words already read as some vocabulary term.
        if ((forms.contains(normalizedPhrase) && !ownForm) || normalizedPhrase == normalizeForMatching(term.text) ||
            ownForm)
            continue;

        const auto* tokens = termTokens(term);
        if (!tokens || tokens->empty()) continue;
        const auto isStopword = [](const std::string& w) { return stopwords().contains(normalizeForMatching(w)); };
        // A lone stopword is refused, and so is a run made only of stopwords. One other word in
        // the run is enough to go on.
        if (std::all_of(words.begin(), words.end(), isStopword)) continue;

        // Stays null when no form scores above 0. With a threshold of 0 such a candidate still
        // goes on, since 0 < 0 is false. It then has no alias and similarity 0, and the CTC
        // comparison alone decides.
        const NormalizedForm* best = nullptr;
        float bestSimilarity = 0;
        for (const auto& f : termForms) {
            const float s = stringSimilarity(f.normalized, normalizedPhrase);
            if (s > bestSimilarity) best = &f, bestSimilarity = s;
        }
        const float floor = indices.size() == 1 ? config.spotterRescueMinSimilarity
                                                : config.spotterRescueMultiWordMinSimilarity;
        // The higher of the two limits applies, so a term can tighten the configured floor but not
        // loosen it. With floors of 0.3 and 0.5 and a term minimum of 0.4, one word needs 0.4 and
        // two words need 0.5.
        const float threshold = std::max(term.minSimilarity.value_or(0.0f), floor);
        if (bestSimilarity < threshold) {
            if (debugMode)
                debugLog(rescoring::format("  [SPOTTER-RESCUE] Skipping '%s' over '%s': similarity %.2f < floor %.2f (span=%zu)",
                                       term.text.c_str(), phrase.c_str(), static_cast<double>(bestSimilarity),
                                       static_cast<double>(threshold), indices.size()));
            continue;
        }

        CTCMatchCandidate candidate;
        candidate.origin = CandidateOrigin::spotterRescue;
        candidate.originalPhrase = phrase;
        candidate.vocabTerm = term.text;
        candidate.matchedAlias = best ? best->matchedAlias : std::nullopt;
        candidate.vocabTokens = *tokens;
        candidate.similarity = bestSimilarity;
        candidate.spanLength = static_cast<int>(indices.size());
        candidate.spanIndices = indices;
        candidate.tokenRange = tokenRangeOfSpan(indices, wordTimings);
        candidate.spanStartTime = wordTimings[static_cast<std::size_t>(indices.front())].startTime;
        candidate.spanEndTime = wordTimings[static_cast<std::size_t>(indices.back())].endTime;
        auto result = compareCtcScores(candidate, logProbs, frameDuration, cbw, marginSeconds);
        // Recorded before the decision is tested, so refused candidates reach the collector too.
        // The id travels with the pending entry so that the final step can tell which candidates
        // were applied.
        const auto id = recordCandidateEvidence(candidate, result, collector);
        if (!result.shouldReplace) continue;
        if (debugMode)
            debugLog(rescoring::format("  [SPOTTER-RESCUE] '%s' \u2192 '%s' spotter=%.2f, sim=%.2f", phrase.c_str(),
                                   term.text.c_str(), static_cast<double>(detection.score),
                                   static_cast<double>(bestSimilarity)));
        pending.push_back({id, std::move(candidate), std::move(result), bestSimilarity});
    }
}

}  // namespace vocalith
