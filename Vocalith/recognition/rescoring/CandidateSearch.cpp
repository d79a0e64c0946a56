// The word-centric search for the vocabulary terms a transcript word may stand for.

#include <algorithm>
#include <cmath>

#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

namespace {

// A run-together text against a term: longer or shorter texts lose similarity.
float lengthPenalty(std::string_view runTogether, std::string_view termText) {
    const auto a = static_cast<float>(characterCount(runTogether)), b = static_cast<float>(characterCount(termText));
    const float longer = std::max(a, b);
    // The square root softens the penalty: 4 characters against 9 give sqrt(4/9), about 0.67, and
    // equal lengths give 1. Two empty texts return 1 instead of dividing zero by zero.
    return longer == 0 ? 1.0f : std::sqrt(std::min(a, b) / longer);
}

// The span length k counts the word itself, so k - 1 following words are appended, each after one
// space. The index is not checked here: k - 1 must not exceed following.size(), which
// phraseSpanLimit ensures for the loops below.
std::string phraseOf(std::string_view word, const std::vector<std::string>& following, int k) {
    std::string phrase(word);
    for (int i = 0; i < k - 1; ++i) phrase += ' ' + following[static_cast<std::size_t>(i)];
    return phrase;
}

// The longest span is the word plus at most three followers: five following words give 4, one
// gives 2, none gives 1.
int phraseSpanLimit(const std::vector<std::string>& following) {
    return static_cast<int>(std::min<std::size_t>(following.size(), 3)) + 1;
}

}  // namespace

std::vector<VocabularyRescorer::CandidateMatch> VocabularyRescorer::findCandidates(
    std::string_view word, const std::vector<std::string>& following, float minSimilarity,
    std::optional<float> searchThreshold) const {
    // The tree is used only when the flag is on and a tree exists. Otherwise a null search makes
    // findCandidatesThrough scan the whole vocabulary, where searchThreshold plays no part.
    if (useBKTree && bkTree)
        return findCandidatesThrough([&](std::string_view query, int maxDistance) { return bkTree->search(query, maxDistance); },
                                     word, following, minSimilarity, searchThreshold);
    return findCandidatesThrough(nullptr, word, following, minSimilarity, searchThreshold);
}

// Tries the word alone, the word run together with its followers, and spaced phrases. A term can
// be offered more than once with different spans, and nothing removes the repeats.
std::vector<VocabularyRescorer::CandidateMatch> VocabularyRescorer::findCandidatesThrough(
    const TermSearch& search, std::string_view word, const std::vector<std::string>& following, float minSimilarity,
    std::optional<float> searchThreshold) const {
    std::vector<CandidateMatch> candidates;
    if (word.empty()) return candidates;

    // A minimum set on the term itself replaces the caller's minimum, whether it is higher or
    // lower.
    const auto thresholdOf = [&](const CustomVocabularyTerm& term) { return term.minSimilarity.value_or(minSimilarity); };
    const auto offer = [&](const CustomVocabularyTerm& term, float similarity, int span) {
        if (similarity >= thresholdOf(term)) candidates.push_back({term, similarity, span});
    };
    const bool hasSecond = !following.empty() && !following[0].empty();
    // The third word needs a non-empty second one, because the three-word text is built by
    // extending the two-word text.
    const bool hasThird = following.size() >= 2 && hasSecond && !following[1].empty();
    const std::string two = hasSecond ? std::string(word) + following[0] : std::string();
    const std::string three = hasThird ? two + following[1] : std::string();

    if (search) {
        // Taking the smaller value means searchThreshold can widen the tree search but not narrow
        // it below what minSimilarity asks for. Extra hits are still filtered by offer.
        const float r = std::min(searchThreshold.value_or(minSimilarity), minSimilarity);
        const auto radius = [&](std::string_view q, std::size_t minimumLength, int cap) {
            // Similarity is one minus distance over length, so (1 - r) * n is the number of edits
            // allowed. Short queries count as minimumLength characters: with r = 0.6, two
            // characters would allow 0.8, cut to 0 edits, but counted as three they allow 1.2, cut
            // to 1.
            const auto n = static_cast<float>(std::max(characterCount(q), minimumLength));
            return std::min(static_cast<int>((1.0f - r) * n), cap);
        };
        for (const auto& hit : search(word, radius(word, 3, bkTreeMaxDistance)))
            offer(hit.term, stringSimilarity(word, hit.normalizedText), 1);
        // Running words together finds a term that the transcript split: "data" and "base" match
        // "database" with similarity 1 and no length penalty, as a span of 2.
        if (hasSecond)
            for (const auto& hit : search(two, radius(two, 3, bkTreeMaxDistance)))
                offer(hit.term, stringSimilarity(two, hit.normalizedText) * lengthPenalty(two, hit.normalizedText), 2);
        if (hasThird && characterCount(three) >= 6)
            for (const auto& hit : search(three, radius(three, 0, bkTreeMaxDistance)))
                offer(hit.term, stringSimilarity(three, hit.normalizedText) * lengthPenalty(three, hit.normalizedText),
                      3);
        // Phrases with spaces carry no length penalty, and their distance cap is one edit wider
        // than for the run-together texts.
        for (int k = 2; !following.empty() && k <= phraseSpanLimit(following); ++k) {
            const std::string phrase = phraseOf(word, following, k);
            for (const auto& hit : search(phrase, radius(phrase, 3, bkTreeMaxDistance + 1)))
                offer(hit.term, stringSimilarity(phrase, hit.normalizedText), k);
        }
    } else {
        for (const auto& term : vocabulary.terms) {
            const std::string t = normalizeForMatching(term.text);
            if (t.empty()) continue;
            // The scan separates terms by shape: one without a space is compared with the single
            // word and the run-together texts, one with a space only with phrases of two to four
            // words.
            if (t.find(' ') == std::string::npos) {
                offer(term, stringSimilarity(word, t), 1);
                if (hasSecond) offer(term, stringSimilarity(two, t) * lengthPenalty(two, t), 2);
                if (hasThird && characterCount(three) >= 6)
                    offer(term, stringSimilarity(three, t) * lengthPenalty(three, t), 3);
            } else {
                for (int k = 2; !following.empty() && k <= phraseSpanLimit(following); ++k)
                    offer(term, stringSimilarity(phraseOf(word, following, k), t), k);
            }
        }
    }

    // The best similarity comes first, and on a tie the match covering more words. The stable sort
    // keeps full ties in the order they were offered, so results stay repeatable for the same
    // search order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CandidateMatch& a, const CandidateMatch& b) {
        if (a.similarity != b.similarity) return a.similarity > b.similarity;
        return a.spanLength > b.spanLength;
    });
    return candidates;
}

}  // namespace vocalith
