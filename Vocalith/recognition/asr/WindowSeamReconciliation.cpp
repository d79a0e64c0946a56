/*
 * Decides, where a new window of tokens overlaps the transcript, how many tokens to cut from the
 * transcript's end and how many from the window's start. seamPreviousTextsFrom tells a caller
 * which texts reconcileWindowSeam will need; the latter then moves one index, d, forward through
 * the window in stages. Pieces are grouped into words and compared as normalised text with frames,
 * and at the last stage as token ids. Two separate searches at the end compare only ids and
 * frames.
 */
#include "Vocalith/recognition/asr/WindowSeamReconciliation.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "Vocalith/recognition/asr/AsrText.h"
#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith {

namespace {

constexpr std::int64_t wordReachFrames = 5;
constexpr std::int64_t frameTolerance = 10;

std::string trimmedWhitespace(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::int32_t begin = 0, end = u.length();
    while (begin < end && u_isUWhiteSpace(u.char32At(begin))) begin = u.moveIndex32(begin, 1);
    while (end > begin) {
        const std::int32_t before = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(before))) break;
        end = before;
    }
    std::string out;
    u.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

bool isJoiner(std::string_view text) {
    std::string t = AsrText::isMarked(text) ? trimmedWhitespace(AsrText::removingWordBoundaries(text)) : std::string(text);
    return t == "'" || t == "\u2019" || t == "-";
}

// The words starting at frames in [lowest, highest]. A word starts at a marked piece and ends at
// the next one at the latest, so words can be found from their starts alone: the frame test
// comes first and keeps the text work to the few words near the seam (the transcript grows
// with the stream).
std::vector<std::pair<std::string, std::int64_t>> wordsWithFrames(std::span<const std::string> texts,
                                                                  std::span<const std::int64_t> frames,
                                                                  std::size_t limit, std::int64_t lowest,
                                                                  std::int64_t highest) {
    const std::size_t n = std::min({limit, texts.size(), frames.size()});
    std::vector<std::pair<std::string, std::int64_t>> words;
    for (std::size_t i = 0; i < n; ++i) {
        if (frames[i] < lowest || frames[i] > highest || !WindowSeamText::isWordStart(texts, i)) continue;
        const std::size_t e = std::min(WindowSeamText::wordEnd(texts, i), n);
        words.emplace_back(WindowSeamText::normalizedWord(texts.subspan(i, e - i)), frames[i]);
    }
    return words;
}

bool within(std::int64_t a, std::int64_t b, std::int64_t tolerance) { return std::llabs(a - b) <= tolerance; }

// The frames of the transcript words (before the boundary) a window's leading words are compared with.
std::pair<std::int64_t, std::int64_t> previousWordFrames(std::span<const std::int64_t> previousFrames,
                                                         std::size_t boundary,
                                                         std::span<const std::int64_t> currentFrames) {
    // currentFrames must not be empty, as the result of min_element is dereferenced; both callers
    // check this first. With the window's earliest frame at 100 and the boundary at 110, the range
    // is 90 to 125. Window words are compared only up to 5 frames past the boundary and match
    // within 10, so a word outside the range could not match.
    const std::int64_t earliest = *std::min_element(currentFrames.begin(), currentFrames.end());
    return {earliest - frameTolerance, previousFrames[boundary] + wordReachFrames + frameTolerance};
}

}  // namespace

std::size_t seamPreviousTextsFrom(std::span<const std::int64_t> previousFrames, std::int64_t boundaryIndex,
                                  std::span<const std::int64_t> currentFrames) {
    if (boundaryIndex < 1 || boundaryIndex >= static_cast<std::int64_t>(previousFrames.size())) return 0;
    const auto bi = static_cast<std::size_t>(boundaryIndex);
    if (currentFrames.empty()) return bi;
    const auto [lowest, highest] = previousWordFrames(previousFrames, bi, currentFrames);
    // Frames, not texts: a scan of integers costs little beside building every earlier token's text.
    for (std::size_t i = 0; i < bi; ++i)
        if (previousFrames[i] >= lowest && previousFrames[i] <= highest) return i;
    return bi;
}

namespace WindowSeamText {

bool isPunctuationPiece(std::string_view text) {
    if (AsrText::startsWithWordBoundary(text)) text.remove_prefix(AsrText::wordBoundary.size());
    const std::string t = trimmedWhitespace(text);
    return !t.empty() && allScalars(t, [](UChar32 c) { return u_ispunct(c) != 0; });
}

bool isWordStart(std::span<const std::string> texts, std::size_t i) {
    const std::string& t = texts[i];
    if (!AsrText::isMarked(t)) return false;
    if (!isPunctuationPiece(t)) return true;
    // An apostrophe or hyphen opens a word only when an unmarked, non-punctuation piece follows,
    // as in "▁'" then "tis".
    return isJoiner(t) && i + 1 < texts.size() && !AsrText::isMarked(texts[i + 1]) && !isPunctuationPiece(texts[i + 1]);
}

// Looks from i + 1 on and does not test piece i itself. A joiner is inside the word only when a
// continuation piece follows: "▁don", "'", "t" ends at i + 3, while "▁dogs", "'" ends at i + 1.
std::size_t wordEnd(std::span<const std::string> texts, std::size_t i) {
    std::size_t j = i + 1;
    while (j < texts.size()) {
        const std::string& t = texts[j];
        if (AsrText::isMarked(t)) break;
        if (!isPunctuationPiece(t)) {
            ++j;
        } else if (isJoiner(t) && j + 1 < texts.size() && !AsrText::isMarked(texts[j + 1]) &&
                   !isPunctuationPiece(texts[j + 1])) {
            j += 2;
        } else {
            break;
        }
    }
    return j;
}

std::string normalizedWord(std::span<const std::string> pieces) {
    std::string joined;
    for (const auto& p : pieces) joined += p;
    joined = AsrText::replacingWordBoundaries(joined);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(joined);
    u.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x2019)), icu::UnicodeString("'"));
    // The root locale makes lower case independent of the machine's language settings, so both
    // sides of a comparison fold alike.
    u.toLower(icu::Locale::getRoot());
    // Only the edges are stripped: pieces spelling "Don’t," give "don't", and punctuation alone
    // gives an empty string.
    auto strip = [](UChar32 c) { return u_isUWhiteSpace(c) || u_ispunct(c); };
    std::int32_t begin = 0, end = u.length();
    while (begin < end && strip(u.char32At(begin))) begin = u.moveIndex32(begin, 1);
    while (end > begin) {
        const std::int32_t before = u.moveIndex32(end, -1);
        if (!strip(u.char32At(before))) break;
        end = before;
    }
    std::string out;
    u.tempSubStringBetween(begin, end).toUTF8String(out);
    return out;
}

}  // namespace WindowSeamText

WindowSeamResult reconcileWindowSeam(const WindowSeamInput& in) {
    using namespace WindowSeamText;
    const auto& P = in.previousTokens;
    const auto& PT = in.previousFrames;
    const auto& PX = in.previousTexts;
    const auto& C = in.currentTokens;
    const auto& CF = in.currentFrames;
    const auto& CT = in.currentTexts;
    const std::int64_t b = in.boundaryIndex;
    const std::size_t o = in.previousTextsFrom;
    // The order matters: o is checked against P.size() before the subtraction, which could
    // otherwise wrap. The last test puts o at or below the boundary, so bi - o cannot wrap later.
    // Input that fails drops nothing from either side.
    if (b < 1 || b >= static_cast<std::int64_t>(P.size()) || PT.size() != P.size() || o > P.size() ||
        PX.size() != P.size() - o || CF.size() != C.size() || CT.size() != C.size() || C.empty() ||
        o > seamPreviousTextsFrom(PT, b, CF))
        return {};

    const std::size_t n = P.size();
    const auto bi = static_cast<std::size_t>(b);
    const std::int64_t B = PT[bi];
    const std::int64_t lastFrame = PT[n - 1];

    // A window that starts inside a word: its continuation pieces.
    std::size_t d = 0;
    // Groups pieces as wordEnd does, but from index 0, since the window's first piece may itself
    // be a continuation.
    while (d < C.size()) {
        if (AsrText::isMarked(CT[d])) break;
        if (!isPunctuationPiece(CT[d])) {
            ++d;
        } else if (isJoiner(CT[d]) && d + 1 < C.size() && !AsrText::isMarked(CT[d + 1]) &&
                   !isPunctuationPiece(CT[d + 1])) {
            d += 2;
        } else {
            break;
        }
    }
    // Kept because d moves on, while the tail decision must know whether the window opened inside
    // a word.
    const std::size_t d0 = d;

    // Words the window repeats from before the boundary: only window words up to B + reach are
    // compared, each with previous words within the tolerance of its frame.
    const auto [lowest, highest] = previousWordFrames(PT, bi, CF);
    // The limit bi - o leaves out the transcript's last word, which gets its own comparison
    // further down.
    const auto previousWords = wordsWithFrames(PX, PT.subspan(o), bi - o, lowest, highest);
    while (d < C.size()) {
        if (isPunctuationPiece(CT[d]) && !isWordStart(CT, d) && CF[d] <= B) {
            ++d;
            continue;
        }
        if (!isWordStart(CT, d)) break;
        const std::size_t e = wordEnd(CT, d);
        const std::string w = normalizedWord(CT.subspan(d, e - d));
        if (CF[d] > B + wordReachFrames || w.empty()) break;
        const bool seen = std::any_of(previousWords.begin(), previousWords.end(), [&](const auto& pw) {
            return pw.first == w && within(pw.second, CF[d], frameTolerance);
        });
        if (!seen) break;
        d = e;
    }

    // The transcript's last word against the window's first word.
    const std::string T = normalizedWord(PX.subspan(bi - o));
    std::optional<std::size_t> v;
    for (std::size_t k = d; k < C.size(); ++k) {
        if (isWordStart(CT, k)) {
            v = k;
            break;
        }
    }
    const std::string W = v ? normalizedWord(CT.subspan(*v, wordEnd(CT, *v) - *v)) : std::string();
    // A window that ends within 5 frames of the transcript's last token may not replace the last
    // word.
    const bool reachesFurther = *std::max_element(CF.begin(), CF.end()) > lastFrame + wordReachFrames;
    const bool firstWordNear = v && reachesFurther && CF[*v] <= lastFrame + wordReachFrames;

    // The last word is replaced when the window reads it differently. An extension such as "hel"
    // to "hello" is enough. Any other difference counts too, unless the window opened with
    // continuation pieces at or after B: those may belong to the last word itself, and W is then a
    // later word.
    const bool dropTail = firstWordNear && !T.empty() && !W.empty() && T != W &&
                          (W.starts_with(T) || !(d0 > 0 && CF[0] >= B));
    const std::int64_t droppedPrevious = dropTail ? static_cast<std::int64_t>(n - bi) : 0;
    const std::size_t keptLength = dropTail ? bi : n;
    // Taken after the tail decision, so tokens about to be dropped do not count as held.
    const std::int64_t K = keptLength > 0 ? PT[keptLength - 1] : -1;

    bool suppressedRedecode = false;
    // Lists of unequal length are ignored. If T occurs among the suppressed words within 10 frames
    // of B, the whole-word skip below is turned off.
    if (in.suppressedTexts.size() == in.suppressedFrames.size()) {
        for (const auto& [word, frame] : wordsWithFrames(in.suppressedTexts, in.suppressedFrames, SIZE_MAX,
                                                         B - frameTolerance, B + frameTolerance)) {
            if (word == T && within(frame, B, frameTolerance)) suppressedRedecode = true;
        }
    }

    // The window repeats the transcript's last word, so d jumps past it and any pieces in front of
    // it. With B at 110, an equal word at 118 is skipped here and one at 121 is not.
    if (!suppressedRedecode && !dropTail && v && W == T && within(CF[*v], B, frameTolerance)) {
        d = wordEnd(CT, *v);
        // Punctuation after the repeated word goes only if the transcript already ends in some;
        // after a bare "end", the full stop of "end." is left for the loop below to judge.
        if (isPunctuationPiece(PX.back())) {
            while (d < C.size() && isPunctuationPiece(CT[d]) && !isWordStart(CT, d)) ++d;
        }
    }

    // Tokens the kept transcript already holds at the same frames.
    while (d < C.size()) {
        if (isPunctuationPiece(CT[d]) && !isWordStart(CT, d) && CF[d] <= B) {
            ++d;
            continue;
        }
        if (CF[d] > K + wordReachFrames) break;
        // A word is dropped whole or not at all, while a piece that starts no word is judged
        // alone.
        const std::size_t e = isWordStart(CT, d) ? wordEnd(CT, d) : d + 1;
        bool repeated = true;
        // Each piece needs the same id in the kept transcript within 10 frames. With id 42 there
        // at frame 100, 42 at 108 is a repeat and 42 at 111 is not.
        for (std::size_t k = d; k < e && repeated; ++k) {
            bool found = false;
            for (std::size_t p = 0; p < keptLength && !found; ++p)
                found = P[p] == C[k] && within(PT[p], CF[k], frameTolerance);
            repeated = found;
        }
        if (!repeated) break;
        d = e;
    }
    return {droppedPrevious, static_cast<std::int64_t>(d)};
}

}  // namespace vocalith

namespace vocalith {

namespace {

bool matches(const SeamToken& a, const SeamToken& b, std::int64_t tolerance) {
    return a.id == b.id && (a.frame < 0 || b.frame < 0 || std::llabs(a.frame - b.frame) <= tolerance);
}

}  // namespace

std::int64_t findSuffixPrefixOverlap(std::span<const SeamToken> previous, std::span<const SeamToken> current,
                                     std::int64_t tolerance) {
    const std::size_t longest = std::min({std::size_t{12}, previous.size(), current.size()});
    // For ids 7 8 9 then 8 9 4 with near frames, k = 3 fails and k = 2 matches 8 9, giving 2. k =
    // 1 is not tried, so one shared token gives 0.
    for (std::size_t k = longest; k >= 2; --k) {
        bool all = true;
        for (std::size_t i = 0; i < k && all; ++i) all = matches(previous[previous.size() - k + i], current[i], tolerance);
        if (all) return static_cast<std::int64_t>(k);
    }
    return 0;
}

std::optional<DuplicateSequence> findDuplicateSequence(std::span<const SeamToken> previous,
                                                       std::span<const SeamToken> current,
                                                       std::int64_t boundarySearchFrames, std::int64_t tolerance) {
    const auto p = static_cast<std::int64_t>(previous.size());
    const auto c = static_cast<std::int64_t>(current.size());
    const std::int64_t m = std::min<std::int64_t>(std::int64_t(seamSearchReach), p);
    // For ids 1 2 3 4 then 9 2 3 5, with near frames and a boundarySearchFrames of 2, lengths 4
    // and 3 fail; at length 2 the run 2 3 is found at j = 1, giving {1, 2}. Unlike the search
    // above, the run need not touch the previous end or the current start.
    for (std::int64_t l = std::min(m, c); l >= 2; --l) {
        for (std::int64_t i = std::max<std::int64_t>(p - m, 0); i <= p - l; ++i) {
            // boundarySearchFrames is compared with a token index here; 0 or less finds nothing.
            for (std::int64_t j = 0; j < boundarySearchFrames && j <= c - l; ++j) {
                bool all = true;
                for (std::int64_t k = 0; k < l && all; ++k)
                    all = matches(previous[static_cast<std::size_t>(i + k)], current[static_cast<std::size_t>(j + k)], tolerance);
                if (all) return DuplicateSequence{j, l};
            }
        }
    }
    return std::nullopt;
}

}  // namespace vocalith
