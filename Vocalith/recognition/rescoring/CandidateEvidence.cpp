// The candidate evidence log: one entry per compared candidate, the alignment of the base words to
// the base text that gives each span its UTF-8 byte range, and the settling of outcomes.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Vocalith/recognition/rescoring/RescorerText.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith {

namespace {

using Outcome = VocabularyRescorer::LegacyApplicationOutcome;

// U8_NEXT moves on by at least one byte and yields a negative value for ill-formed bytes, so the
// loop ends on any input, but the callback must expect negative values.
template <class F>
void forEachScalar(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        f(c);
    }
}

// The first scalar decides, so a letter followed by combining marks still counts as a letter.
bool isLetterOrNumber(std::string_view character) {
    const int c = rescoring::firstScalar(character);
    return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The character must consist of that one scalar: a full stop carrying a combining mark has more
// bytes than U8_LENGTH gives and does not match.
bool isOneOf(std::string_view character, std::initializer_list<UChar32> set) {
    const int c = rescoring::firstScalar(character);
    return c >= 0 && static_cast<std::size_t>(U8_LENGTH(c)) == character.size() &&
           std::find(set.begin(), set.end(), c) != set.end();
}

// The straight quote 0x22 has no direction, so it is in both the opening and the closing set.
bool isOpeningQuote(std::string_view ch) { return isOneOf(ch, {0x22, 0x201C, 0xAB, 0x2039, 0x300C, 0x300E}); }
bool isClosingQuote(std::string_view ch) { return isOneOf(ch, {0x22, 0x201D, 0xBB, 0x203A, 0x300D, 0x300F}); }
bool isTrailingPunctuation(std::string_view ch) { return isOneOf(ch, {'.', ',', ';', 0x2026, 0x3002, 0x3001, 0xFF1B}); }

bool isWordCharacter(std::string_view ch) {
    if (isLetterOrNumber(ch)) return true;
    // The full stop is also trailing punctuation. At the end of a match it is stripped before this
    // test, but at the start, as in ".5", it counts as part of the word.
    if (isOneOf(ch, {'#', '.', '@', '%', '&', '*', '/', '\\', '_', '-', '`', '\'', 0x2019, '^'})) return true;
    // Marks and math or currency symbols only, at least one of them a symbol.
    bool allMarksOrSymbols = true, anySymbol = false;
    // An ill-formed byte gets an empty mask, which is neither mark nor symbol, so it rules the
    // character out.
    forEachScalar(ch, [&](UChar32 c) {
        const auto mask = c < 0 ? 0 : U_GET_GC_MASK(c);
        if (mask & (U_GC_SM_MASK | U_GC_SC_MASK)) anySymbol = true;
        else if (!(mask & U_GC_M_MASK)) allMarksOrSymbols = false;
    });
    return allMarksOrSymbols && anySymbol;
}

// The match without its surrounding quotes and trailing punctuation, when it starts and ends
// with word characters.
std::optional<IndexRange> wordUTF8Range(std::string_view text, const std::vector<int>& boundaries, std::size_t first,
                                        std::size_t last) {
    const auto character = [&](std::size_t k) {
        return text.substr(static_cast<std::size_t>(boundaries[k]),
                           static_cast<std::size_t>(boundaries[k + 1] - boundaries[k]));
    };
    while (first < last && isOpeningQuote(character(first))) ++first;
    while (last > first && (isClosingQuote(character(last - 1)) || isTrailingPunctuation(character(last - 1)))) --last;
    // Nothing is left of a match such as "...", which is punctuation throughout.
    if (first == last) return std::nullopt;
    if (!isWordCharacter(character(first)) || !isWordCharacter(character(last - 1))) return std::nullopt;
    // The indexes count characters, the result bytes. In say "hi". the match covering characters 4
    // to 9 shrinks to 5 to 7, which is the word hi.
    return IndexRange{boundaries[first], boundaries[last]};
}

}  // namespace

// Returns one entry per word, filled only if the words fit the text in exactly one way. Words must
// follow in order, and no letter or number may be left uncovered. With the text "--a" and the
// words "-" and "a", the hyphen fits in two places, so the result holds no ranges.
std::vector<std::optional<IndexRange>> alignWordsToText(std::string_view text, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    std::vector<std::optional<IndexRange>> none(words.size());
    // An empty word would match anywhere, so its presence gives up the whole alignment.
    if (std::any_of(words.begin(), words.end(), [](const auto& w) { return w.empty(); })) return none;

    const std::vector<int> boundaries = rescoring::characterBoundaries(text);
    const std::size_t characters = boundaries.size() - 1;
    // Offsets inside a character keep SIZE_MAX, so a word that ends between a letter and its
    // combining mark is no match.
    std::vector<std::size_t> boundaryAt(text.size() + 1, SIZE_MAX);  // byte offset -> character index
    for (std::size_t k = 0; k < boundaries.size(); ++k) boundaryAt[static_cast<std::size_t>(boundaries[k])] = k;
    std::vector<bool> letterOrNumber(characters);
    for (std::size_t k = 0; k < characters; ++k)
        letterOrNumber[k] = isLetterOrNumber(text.substr(static_cast<std::size_t>(boundaries[k]),
                                                         static_cast<std::size_t>(boundaries[k + 1] - boundaries[k])));
    // nextLetter[k]: the first letter or number at or after character k (characters when none).
    std::vector<std::size_t> nextLetter(characters + 1, characters);
    // Filled from the back, as an entry may take over the one after it. For "a, b" the result is
    // 0, 3, 3, 3, 4.
    for (std::size_t k = characters; k-- > 0;) nextLetter[k] = letterOrNumber[k] ? k : nextLetter[k + 1];

    // The character index where word w ends when it matches at character k, or SIZE_MAX.
    const auto matchEnd = [&](std::size_t w, std::size_t k) {
        const auto offset = static_cast<std::size_t>(boundaries[k]);
        const auto& word = words[w];
        // compare clips at the end of the text, so a word longer than the rest is unequal and the
        // lookup below stays in range.
        if (text.compare(offset, word.size(), word) != 0) return SIZE_MAX;
        return boundaryAt[offset + word.size()];
    };

    // Depth first over (word, start); states from which no alignment was completed are never
    // entered again, and the search stops at the second complete alignment.
    if (characters == 0) return none;
    struct Frame {
        std::size_t word, next, last;  // candidate starts next...last of this word
        std::size_t parentStart;       // where the previous word matched
        // The number of complete alignments when the frame was pushed. If it is unchanged when the
        // frame is popped, nothing below the frame succeeded.
        int completeBefore;
    };
    std::vector<std::vector<bool>> dead(words.size());
    const auto isDead = [&](std::size_t w, std::size_t k) { return !dead[w].empty() && dead[w][k]; };
    const auto markDead = [&](std::size_t w, std::size_t k) {
        if (dead[w].empty()) dead[w].assign(characters + 1, false);
        dead[w][k] = true;
    };
    std::vector<std::size_t> starts(words.size()), ends(words.size()), found;
    int complete = 0;
    // A word may start at any character up to and including the next letter or number, but not
    // beyond, since that would skip it. The cap keeps the start on a real character when none
    // follows.
    std::vector<Frame> stack{{0, 0, std::min(nextLetter[0], characters - 1), 0, 0}};
    while (!stack.empty() && complete < 2) {
        Frame& f = stack.back();
        if (f.next > f.last) {
            // Copied because pop_back destroys the frame that f refers to.
            const Frame done = f;
            stack.pop_back();
            // The dead state is the previous word at its start, because every continuation from
            // there has now failed.
            if (done.word > 0 && complete == done.completeBefore) markDead(done.word - 1, done.parentStart);
            continue;
        }
        // Taken by value and advanced at once: the push at the end of the loop may move the
        // stack's storage and leave f dangling.
        const std::size_t w = f.word, k = f.next++;
        if (isDead(w, k)) continue;
        const std::size_t end = matchEnd(w, k);
        if (end == SIZE_MAX) continue;
        starts[w] = k;
        ends[w] = end;
        if (w + 1 == words.size()) {
            // After the last word the text may still hold punctuation or spaces, but no letter or
            // number.
            if (nextLetter[end] != characters) {
                markDead(w, k);
            } else if (++complete == 1) {
                // Saved now because the search goes on for a second alignment and overwrites both
                // arrays. The starts come first, then the ends, so word w ends at
                // found[words.size() + w].
                found.assign(starts.begin(), starts.end());
                found.insert(found.end(), ends.begin(), ends.end());
            }
            continue;
        }
        // The text is used up while words remain, so this start cannot be completed.
        if (end >= characters) {
            markDead(w, k);
            continue;
        }
        stack.push_back({w + 1, end, std::min(nextLetter[end], characters - 1), k, complete});
    }
    // Zero alignments and two or more are treated alike: no word gets a range.
    if (complete != 1) return none;
    std::vector<std::optional<IndexRange>> ranges;
    ranges.reserve(words.size());
    // A word can still come out without a range here, for instance when it is punctuation alone.
    for (std::size_t w = 0; w < words.size(); ++w) ranges.push_back(wordUTF8Range(text, boundaries, found[w], found[words.size() + w]));
    return ranges;
}

// Appends one entry and returns its id, which is its index in the collector's list. Without a
// collector nothing is recorded and no id is returned.
std::optional<int> VocabularyRescorer::recordCandidateEvidence(const CTCMatchCandidate& candidate,
                                                               const CTCMatchResult& result,
                                                               EvidenceCollector* collector) {
    if (!collector) return std::nullopt;
    CandidateEvidence e;
    e.candidateID = static_cast<int>(collector->candidates.size());
    e.origin = candidate.origin;
    e.basePhrase = candidate.originalPhrase;
    e.canonicalTerm = candidate.vocabTerm;
    e.matchedAlias = candidate.matchedAlias;
    e.similarity = candidate.similarity;

    const auto& indices = candidate.spanIndices;
    bool consecutive = !indices.empty();
    // Indices 3, 4, 5 become the half-open range 3 to 6. An empty span or one with a gap keeps the
    // default range, and then gets no text range either.
    for (std::size_t k = 1; consecutive && k < indices.size(); ++k) consecutive = indices[k] == indices[k - 1] + 1;
    if (consecutive) e.wordRange = {indices.front(), indices.back() + 1};

    const auto& wordRanges = collector->baseWordRanges;
    if (!e.wordRange.isEmpty() && e.wordRange.lowerBound >= 0 &&
        static_cast<std::size_t>(e.wordRange.upperBound) <= wordRanges.size()) {
        const auto& first = wordRanges[static_cast<std::size_t>(e.wordRange.lowerBound)];
        const auto& last = wordRanges[static_cast<std::size_t>(e.wordRange.upperBound - 1)];
        bool allPresent = true;
        // Every word of the span needs a range, not just the two ends. The result is tested before
        // first and last are dereferenced.
        for (int i = e.wordRange.lowerBound; i < e.wordRange.upperBound; ++i)
            allPresent = allPresent && wordRanges[static_cast<std::size_t>(i)].has_value();
        if (allPresent && first->lowerBound <= last->upperBound) {
            const auto& text = collector->baseText;
            const auto boundaries = rescoring::characterBoundaries(text);
            // The binary search depends on the boundaries being in ascending order.
            const auto onBoundary = [&](int b) { return std::binary_search(boundaries.begin(), boundaries.end(), b); };
            // The range is kept only if the text under it, once normalized, equals the normalized
            // phrase, so a base text out of step with the words yields no range.
            const IndexRange range{first->lowerBound, last->upperBound};
            if (range.upperBound <= static_cast<int>(text.size()) && onBoundary(range.lowerBound) &&
                onBoundary(range.upperBound) &&
                normalizeForMatching(std::string_view(text).substr(
                    static_cast<std::size_t>(range.lowerBound),
                    static_cast<std::size_t>(range.upperBound - range.lowerBound))) ==
                    normalizeForMatching(candidate.originalPhrase))
                e.baseTextUTF8Range = range;
        }
    }

    // Absent, infinite and NaN scores all become an empty value.
    const auto finite = [](std::optional<float> v) { return v && std::isfinite(*v) ? v : std::nullopt; };
    e.rawVocabularyCTCScore = finite(result.rawVocabularyCTCScore);
    e.rawOriginalCTCScore = finite(result.rawOriginalCTCScore);
    e.effectiveBoost = finite(result.effectiveBoost);
    e.tokenRange = candidate.tokenRange;
    if (std::isfinite(candidate.spanStartTime)) e.startTime = candidate.spanStartTime;
    if (std::isfinite(candidate.spanEndTime)) e.endTime = candidate.spanEndTime;
    e.comparisonPassed = result.comparisonWasPerformed && result.shouldReplace;
    // Applied is provisional here; finalizeEvidenceOutcomes settles it once the applied ids are
    // known.
    e.legacyOutcome = !result.comparisonWasPerformed ? Outcome::unavailableEvidence
                      : e.comparisonPassed           ? Outcome::applied
                                                     : Outcome::rejectedByComparison;
    // The given reason is kept only when all three scores are present and finite; otherwise
    // evidenceReason supplies the text.
    e.reason = e.rawVocabularyCTCScore && e.rawOriginalCTCScore && e.effectiveBoost
                   ? result.reason
                   : evidenceReason(result.reason, result.comparisonWasPerformed, e.comparisonPassed);
    collector->candidates.push_back(std::move(e));
    return collector->candidates.back().candidateID;
}

// Must run after the replacements are chosen. Entries that passed the comparison become applied or
// superseded depending on whether their id is in the set; the others keep the outcome they were
// recorded with.
void finalizeEvidenceOutcomes(std::vector<VocabularyRescorer::CandidateEvidence>& candidates,
                              const std::set<int>& appliedIDs) {
    for (auto& e : candidates)
        if (e.comparisonPassed)
            e.legacyOutcome = appliedIDs.contains(e.candidateID) ? Outcome::applied : Outcome::supersededByOverlap;
}

}  // namespace vocalith
