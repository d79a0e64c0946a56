// Joining the token lists of overlapping windows: the token-level merge with its vocabulary
// tables, the ordering repairs, and the word-level clean-up of case variants at the seams.

#include <algorithm>
#include <cmath>
#include <map>

#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "Vocalith/recognition/asr/chunking/PieceText.h"

namespace vocalith {

namespace {
// Splices the token lists of two overlapping windows into one without saying the shared audio
// twice. mergeChunks gathers the tokens near the seam from both lists and aligns them, first as
// one unbroken run, then as a common subsequence; mergeUsingMatches stitches along the matches,
// and with none both lists are cut at the middle of the shared time. Lists must arrive in time
// order, because the seam is found from their first and last timestamps. The two vocabulary tables
// decide where a cut may fall and which ids count as equal. mergeChunksByWords then works on an
// already joined list and needs the seam spans.
constexpr double frameSeconds = 0.08;

// A null set answers false for any id, so callers that search for a boundary have to treat null
// separately or they would run to the end of the list.
bool isBoundary(const TokenIdSet* boundary, std::int64_t id) { return boundary && boundary->contains(id); }

using Tokens = std::vector<DecodedToken>;

// An empty or reversed range appends nothing, so callers can pass a gap of zero tokens or a start
// at the end of the list without a check.
void append(Tokens& out, const Tokens& from, std::size_t begin, std::size_t end) {
    if (begin < end) out.insert(out.end(), from.begin() + std::ptrdiff_t(begin), from.begin() + std::ptrdiff_t(end));
}

// Needs at least one match, ascending in both lists: the first and last entries are read
// unchecked, and the gap sizes are unsigned differences of neighbours. Matched tokens are taken
// from the left list, together with their timestamp and confidence.
Tokens mergeUsingMatches(const Tokens& left, const Tokens& right, std::span<const IndexedToken> leftOverlap,
                         std::span<const IndexedToken> rightOverlap, const std::vector<SequenceMatch>& matches,
                         const TokenIdSet* boundary) {
    // Matches count within the overlap lists; the stored index turns them into positions in the
    // full lists, where the copying is done.
    std::vector<std::size_t> li, ri;
    for (const auto& m : matches) {
        li.push_back(std::size_t(leftOverlap[std::size_t(m.leftStartIndex)].index));
        ri.push_back(std::size_t(rightOverlap[std::size_t(m.rightStartIndex)].index));
    }
    Tokens out;
    out.reserve(left.size() + right.size());
    append(out, left, 0, li[0]);
    for (std::size_t k = 0; k < li.size(); ++k) {
        out.push_back(left[li[k]]);
        if (k + 1 < li.size()) {
            const auto leftGap = li[k + 1] - li[k] - 1;
            const auto rightGap = ri[k + 1] - ri[k] - 1;
            // Between two matches the windows disagree, and the side that heard more tokens wins,
            // with a tie going to the left. Matches at left 4 and 6 and right 1 and 4 leave gaps
            // of 1 and 2, so right tokens 2 and 3 are copied.
            if (rightGap > leftGap) append(out, right, ri[k] + 1, ri[k + 1]);
            else append(out, left, li[k] + 1, li[k + 1]);
        }
    }
    const auto lastLeft = li.back(), lastRight = ri.back();
    const auto tail = lastRight + 1;
    if (tail >= right.size()) {
        // The right window ends at the match: what the left window heard after it is all there is.
        append(out, left, lastLeft + 1, left.size());
        return out;
    }
    // When the right list goes on with a new word or punctuation, or no boundaries are known, its
    // remainder can follow the match directly.
    if (!boundary || isBoundary(boundary, right[tail].token)) {
        append(out, right, tail, right.size());
        return out;
    }
    std::optional<std::size_t> p;
    // The right list goes on in the middle of a word. The search runs back from the last match,
    // itself included, to the token that opens this word in the right list.
    for (std::size_t q = lastRight + 1; q-- > 0;) {
        if (isBoundary(boundary, right[q].token)) {
            p = q;
            break;
        }
    }
    if (p) {
        const auto lastBoundary = std::find_if(out.rbegin(), out.rend(),
                                               [&](const DecodedToken& t) { return isBoundary(boundary, t.token); });
        if (lastBoundary != out.rend()) {
            // The unfinished word is replaced whole, so that it is not spelled half by one window
            // and half by the other. The base of the advanced reverse iterator points at the
            // boundary token itself, so that token is erased too and comes back from the right
            // list.
            out.erase(std::next(lastBoundary).base(), out.end());
            append(out, right, *p, right.size());
            return out;
        }
    }
    // With no boundary to go back to on one of the sides, the left list finishes its current word
    // and the right list resumes at its next boundary.
    auto leftEnd = lastLeft + 1;
    while (leftEnd < left.size() && !isBoundary(boundary, left[leftEnd].token)) ++leftEnd;
    append(out, left, lastLeft + 1, leftEnd);
    auto s = tail;
    while (s < right.size() && !isBoundary(boundary, right[s].token)) ++s;
    // If the right list has no later boundary, its whole tail is kept rather than losing what it
    // heard after the match.
    if (s == right.size()) s = tail;
    append(out, right, s, right.size());
    return out;
}
}  // namespace

// Tokens that share a frame keep their decode order, which matters because the pieces of one word
// can carry the same timestamp.
void sortTimedTokens(std::vector<DecodedToken>& tokens) {
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const DecodedToken& a, const DecodedToken& b) { return a.timestamp < b.timestamp; });
}

// Raises a timestamp that falls behind to the largest seen so far and leaves the token order
// alone: 10, 12, 11, 13 becomes 10, 12, 12, 13. Unlike sortTimedTokens it cannot move a piece out
// of its word.
std::vector<DecodedToken> ChunkProcessor::enforceMonotonicTimestamps(std::vector<DecodedToken> tokens) {
    std::int64_t largest = tokens.empty() ? 0 : tokens.front().timestamp;
    for (auto& t : tokens) {
        if (t.timestamp < largest) t.timestamp = largest;
        else largest = t.timestamp;
    }
    return tokens;
}

std::vector<SequenceMatch> findSequenceMatch(std::span<const IndexedToken> left, std::span<const IndexedToken> right,
                                             const std::function<bool(const IndexedToken&, const IndexedToken&)>& equal) {
    const auto n = left.size(), m = right.size();
    // Row 0 and column 0 stand for an empty prefix and stay zero. Time and memory grow with n
    // times m, so the lists should be short stretches such as the overlaps.
    std::vector<std::int32_t> cell((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::int32_t& { return cell[i * (m + 1) + j]; };
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            at(i, j) = equal(left[i - 1], right[j - 1]) ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));
    std::vector<SequenceMatch> pairs;
    // The walk back from the last cell asks `equal` again instead of storing directions, so
    // `equal` must give the same answer both times. On a tie it steps back in the right list.
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        if (equal(left[i - 1], right[j - 1])) {
            pairs.push_back({std::int64_t(i - 1), std::int64_t(j - 1), 1});
            --i, --j;
        } else if (at(i, j - 1) >= at(i - 1, j)) {
            --j;
        } else {
            --i;
        }
    }
    // The walk found the last match first; callers need the pairs ascending.
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// Holds more than punctuation: pieces that begin a word are in the set as well, so an id in it
// marks a place where a list can be cut without splitting a word.
std::optional<TokenIdSet> ChunkProcessor::punctuationTokenIds(const AsrVocabulary& vocabulary) {
    if (vocabulary.empty()) return std::nullopt;
    TokenIdSet ids;
    for (const auto& [id, piece] : vocabulary) {
        if (piece.empty()) continue;
        if (piece_text::beginsWord(piece) || piece_text::isPunctuationOrSymbolOnly(piece)) ids.insert(id);
    }
    return ids;
}

std::optional<CaseFoldMap> ChunkProcessor::caseFoldedTokenMap(const AsrVocabulary& vocabulary) {
    if (vocabulary.empty()) return std::nullopt;
    std::map<std::string, std::vector<std::int64_t>> groups;
    for (const auto& [id, piece] : vocabulary) groups[piece_text::lowercased(piece)].push_back(id);
    CaseFoldMap map;
    for (auto& [lower, ids] : groups) {
        // A piece without a case variant needs no entry, since mergeChunks compares the ids
        // themselves first.
        if (ids.size() < 2) continue;
        // Sorting makes the choice independent of the vocabulary's iteration order. The smallest
        // id whose piece is already lowercase represents the group, or the smallest id when there
        // is none: "The" as 5 and "the" as 9 both map to 9.
        std::sort(ids.begin(), ids.end());
        auto canonical = ids.front();
        for (auto id : ids) {
            if (vocabulary.at(int(id)) == lower) {
                canonical = id;
                break;
            }
        }
        for (auto id : ids) map[id] = canonical;
    }
    if (map.empty()) return std::nullopt;
    return map;
}

std::vector<DecodedToken> ChunkProcessor::mergeChunks(const std::vector<DecodedToken>& left,
                                                      const std::vector<DecodedToken>& right, const TokenIdSet* boundary,
                                                      const CaseFoldMap* caseFold) const {
    if (left.empty()) return right;
    if (right.empty()) return left;
    // A token is taken to last one frame here, whatever its duration field says. A left list
    // ending at frame 180 ends at 14.48 s; a right list starting at frame 182 starts at 14.56 s,
    // so the two are simply concatenated.
    const double leftEnd = double(left.back().timestamp) * frameSeconds + frameSeconds;
    const double rightStart = double(right.front().timestamp) * frameSeconds;
    if (leftEnd <= rightStart) {
        auto out = left;
        out.insert(out.end(), right.begin(), right.end());
        return out;
    }
    // Half the overlap is how far apart two windows may date the same token. With 2.0 s that is
    // 1.0 s, so 12 frames (0.96 s) still match and 13 (1.04 s) do not.
    const double tolerance = overlapSeconds * 0.5;

    auto indexed = [](const DecodedToken& t, std::size_t k) {
        const double start = double(t.timestamp) * frameSeconds;
        return IndexedToken{std::int64_t(k), t, start, start + frameSeconds};
    };
    // The margin of one overlap on either side takes in more than the strictly shared time. With
    // the right list starting at 13.0 s and an overlap of 2.0 s, left tokens ending after 11.0 s
    // take part.
    std::vector<IndexedToken> leftOverlap, rightOverlap;
    for (std::size_t k = 0; k < left.size(); ++k) {
        auto it = indexed(left[k], k);
        if (it.end > rightStart - overlapSeconds) leftOverlap.push_back(it);
    }
    for (std::size_t k = 0; k < right.size(); ++k) {
        auto it = indexed(right[k], k);
        if (it.start < leftEnd + overlapSeconds) rightOverlap.push_back(it);
    }

    // Equal ids, or ids folding to the same entry, are not enough: the time limit stops a word
    // that is said again later from matching its earlier occurrence.
    auto tokensMatch = [&](const IndexedToken& a, const IndexedToken& b) {
        if (a.token.token != b.token.token) {
            if (!caseFold || caseFold->empty()) return false;
            const auto x = caseFold->find(a.token.token), y = caseFold->find(b.token.token);
            if (x == caseFold->end() || y == caseFold->end() || x->second != y->second) return false;
        }
        return std::abs(a.start - b.start) < tolerance;
    };

    auto midpointCut = [&] {
        // Left tokens before the cut and right tokens from it on are kept; for a left end of 15.0
        // s and a right start of 13.0 s the cut is at 14.0 s.
        const double cut = (leftEnd + rightStart) / 2;
        auto firstAtOrAfter = [&](const Tokens& list) {
            std::size_t k = 0;
            while (k < list.size() && double(list[k].timestamp) * frameSeconds < cut) ++k;
            return k;
        };
        auto l = firstAtOrAfter(left), r = firstAtOrAfter(right);
        if (boundary) {
            // The left part runs on to the end of the word it was cut in. A left part that is
            // empty stays empty.
            if (l > 0 && l < left.size()) {
                while (l < left.size() && !isBoundary(boundary, left[l].token)) ++l;
            }
            if (r < right.size()) {
                auto q = r;
                while (q < right.size() && !isBoundary(boundary, right[q].token)) ++q;
                // The right part skips the rest of a cut word, but keeps its start at the cut when
                // no boundary follows, so that its tokens are not all dropped.
                if (q < right.size()) r = q;
            }
        }
        Tokens out;
        append(out, left, 0, l);
        append(out, right, r, right.size());
        return out;
    };

    if (leftOverlap.size() < 2 || rightOverlap.size() < 2) return midpointCut();

    std::size_t bestI = 0, bestJ = 0, bestLength = 0;
    for (std::size_t i = 0; i < leftOverlap.size(); ++i) {
        for (std::size_t j = 0; j < rightOverlap.size(); ++j) {
            std::size_t length = 0;
            while (i + length < leftOverlap.size() && j + length < rightOverlap.size() &&
                   tokensMatch(leftOverlap[i + length], rightOverlap[j + length]))
                ++length;
            // The strict comparison keeps the first of equally long runs, the one earliest in the
            // left overlap.
            if (length > bestLength) bestI = i, bestJ = j, bestLength = length;
        }
    }
    // A run is trusted when it covers half the left overlap, rounded down: 3 of 7 tokens are
    // enough. A shorter run could be a chance match, so the subsequence search, which tolerates
    // differing tokens in between, takes over.
    if (bestLength >= 1 && bestLength >= leftOverlap.size() / 2) {
        std::vector<SequenceMatch> run;
        for (std::size_t k = 0; k < bestLength; ++k) run.push_back({std::int64_t(bestI + k), std::int64_t(bestJ + k), 1});
        return mergeUsingMatches(left, right, leftOverlap, rightOverlap, run, boundary);
    }
    const auto aligned = findSequenceMatch(leftOverlap, rightOverlap, tokensMatch);
    if (aligned.empty()) return midpointCut();
    return mergeUsingMatches(left, right, leftOverlap, rightOverlap, aligned, boundary);
}

std::vector<DecodedToken> ChunkProcessor::mergeChunksByWords(const std::vector<DecodedToken>& tokens,
                                                             const AsrVocabulary& vocabulary,
                                                             std::span<const SeamSpan> seams) const {
    if (vocabulary.empty() || tokens.size() < 2) return tokens;
    struct Word {
        std::size_t begin = 0, end = 0;  // positions in `tokens`
        std::string core;
        std::int64_t startTimestamp = 0;
        bool endsSentence = false;
        bool kept = true;
    };
    auto pieceOf = [&](std::int64_t id) -> std::string_view {
        const auto it = vocabulary.find(int(id));
        return it == vocabulary.end() ? std::string_view{} : std::string_view(it->second);
    };
    std::vector<Word> words;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        // The first token opens a word even without a word mark, so words.back() exists for the
        // tokens that follow.
        if (k == 0 || piece_text::beginsWord(pieceOf(tokens[k].token))) words.push_back({k, k, {}, tokens[k].timestamp});
        words.back().end = k + 1;
    }
    for (auto& w : words) {
        std::string text;
        for (auto k = w.begin; k < w.end; ++k) text += piece_text::withoutBoundary(pieceOf(tokens[k].token));
        w.core = std::string(piece_text::trimPunctuationAndSpaces(text));
        // Sentence ends are read from the text before trimming, since the core has already lost
        // its punctuation.
        w.endsSentence = !text.empty() && std::string_view(".?!:").find(text.back()) != std::string_view::npos;
    }
    // Rounding guards against a quotient just under a whole number; 2.0 s gives 25 frames.
    const auto overlapFrames = static_cast<std::int64_t>(std::lround(overlapSeconds / 0.08));
    auto inSeam = [&](std::int64_t frame) {
        return std::any_of(seams.begin(), seams.end(),
                           [&](const SeamSpan& s) { return frame >= s.firstFrame && frame < s.endFrame; });
    };

    Word* previous = nullptr;
    for (auto& current : words) {
        bool candidate = false;
        // Identical cores are not candidates, so an exact repeat stays. After a sentence end a
        // capital is expected, so "go." followed by "Go" stays too.
        if (previous && !previous->core.empty() && !current.core.empty() && previous->core != current.core &&
            piece_text::firstIsLetter(current.core) && !previous->endsSentence &&
            current.startTimestamp - previous->startTimestamp <= overlapFrames && inSeam(previous->startTimestamp) &&
            inSeam(current.startTimestamp)) {
            candidate = piece_text::lowercased(previous->core) == piece_text::lowercased(current.core);
        }
        if (!candidate) {
            previous = &current;
            continue;
        }
        const bool currentLower = piece_text::lowercased(current.core) == current.core;
        const bool previousLower = piece_text::lowercased(previous->core) == previous->core;
        // The lowercase spelling wins, otherwise the earlier word stays. `previous` remains the
        // last kept word, so a run such as "The the THE" shrinks to "the". The pointer stays valid
        // because `words` no longer grows.
        if (currentLower && !previousLower) {
            previous->kept = false;
            previous = &current;
        } else {
            current.kept = false;
        }
    }
    std::vector<DecodedToken> out;
    out.reserve(tokens.size());
    for (const auto& w : words)
        if (w.kept) append(out, tokens, w.begin, w.end);
    return out;
}

}  // namespace vocalith
