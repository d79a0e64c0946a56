// Normalisation, sentence and clause splitting, the fit test and the chunker.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::PocketTtsSynthesizer {

namespace {

using synthesis::fromUtf8;
using synthesis::toUtf8;

// The text's extended grapheme clusters, each as UTF-8.
std::vector<std::string> clustersOf(std::string_view text) {
    // The result concatenates back to the text, in order; empty text gives an empty vector.
    // Callers can therefore compare a whole cluster with a mark such as "." and not mistake a base
    // character carrying a combining mark for it.
    std::vector<std::string> clusters;
    // ASCII apart from CR LF breaks between every two characters: no break iterator needed.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; })) {
        clusters.reserve(text.size());
        for (const char c : text) clusters.emplace_back(1, c);
        return clusters;
    }
    // The break positions are UTF-16 offsets, so each cluster is cut from the converted string and
    // not from the UTF-8 bytes of `text`.
    const auto unicode = fromUtf8(text);
    for (const auto& [start, end] : synthesis::graphemes(unicode))
        clusters.push_back(toUtf8(icu::UnicodeString(unicode, start, end - start)));
    return clusters;
}

// The cluster must hold at least one byte, because U8_NEXT reads the first one without a length
// check. A malformed sequence gives a negative value.
UChar32 firstScalar(std::string_view cluster) {
    UChar32 c = 0;
    std::int32_t i = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(cluster.data()), i, static_cast<std::int32_t>(cluster.size()), c);
    return c;
}

// The first scalar decides for the whole cluster, so a digit followed by a combining mark still
// counts as a number. The empty test has to come first, as firstScalar() needs a byte to read.
bool isNumberCluster(std::string_view cluster) { return !cluster.empty() && synthesis::isNumeric(firstScalar(cluster)); }

// Text of blanks alone gives an empty string, which splitAfterMarks() uses to drop the piece. Once
// a first non-blank is found, the search from the end must succeed too, so the length cannot wrap.
std::string trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

std::string trimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Runs of spaces give no empty words: "a  b" is two words. The views point into `s`, so the string
// behind it must outlive them and stay unchanged while they are used.
std::vector<std::string_view> spaceWords(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // `start` may equal the size, where find() gives npos, `end` is clamped to the size and
    // nothing is added; the step past the end then stops the loop.
    while (start <= s.size()) {
        const auto end = std::min(s.find(' ', start), s.size());
        if (end > start) words.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Counts the changes from white space to anything else, so no word is stored. Unlike spaceWords()
// it breaks at every White_Space character, and a malformed byte counts as part of a word.
std::int64_t whitespaceWordCount(std::string_view s) {
    std::int64_t count = 0;
    bool inWord = false;
    std::int32_t i = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool space = c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        if (!space && !inWord) ++count;
        inWord = !space;
    }
    return count;
}

// Entries are lowercase and lack the full stop, because splitIntoSentences() looks words up in
// that form; an entry written otherwise would never match. Every language but french24L uses the
// English set.
const std::unordered_set<std::string>& abbreviations(PocketTtsLanguage language) {
    static const std::unordered_set<std::string> english{
        "dr", "mr", "mrs", "ms", "prof", "sr", "jr", "st", "vs", "etc", "inc", "ltd",
        "co", "corp", "dept", "univ", "govt", "approx", "avg", "est", "gen", "gov", "hon", "sgt",
        "cpl", "pvt", "capt", "lt", "col", "maj", "cmdr", "adm", "rev", "sen", "rep"};
    static const std::unordered_set<std::string> french{
        "m", "mm", "mme", "mmes", "mlle", "mlles", "mtre", "mtres", "dr", "drs", "pr", "prs", "me",
        "mes", "st", "ste", "sts", "stes", "etc", "cf", "ibid", "op", "cit", "ndlr", "nb", "p",
        "pp", "vol", "chap", "tome", "fig", "av", "bd", "bld", "rte", "no", "nos"};
    return language == PocketTtsLanguage::french24L ? french : english;
}

// The root locale keeps the lookup independent of the machine's settings: under Turkish rules "I"
// would not become "i".
std::string lowercased(std::string_view s) {
    auto text = fromUtf8(s);
    text.toLower(icu::Locale::getRoot());
    return toUtf8(text);
}

// Stops at the first hit and passes over malformed bytes, so a string of marks, spaces or broken
// bytes alone gives false.
bool hasLetterOrNumber(std::string_view s) {
    bool found = false;
    std::int32_t i = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    while (i < length && !found) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        found = c >= 0 && (synthesis::isLetter(c) || synthesis::isNumeric(c));
    }
    return found;
}

// Pieces of the clusters, each ending after a cluster where `endsHere(clusters, i, piece so far)`
// holds, trimmed of spaces and tabs; empty pieces are dropped.
template <class EndsHere>
std::vector<std::string> splitAfterMarks(const std::vector<std::string>& clusters, EndsHere&& endsHere) {
    std::vector<std::string> pieces;
    std::string accumulated;
    const auto end = [&] {
        auto trimmed = trimBlanks(accumulated);
        if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
        accumulated.clear();
    };
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        // The cluster is added before the test, so a mark stays at the end of the piece it closes
        // and the predicate sees a text that already includes it. That text is not trimmed yet and
        // may begin with a space.
        accumulated += clusters[i];
        if (endsHere(clusters, i, accumulated)) end();
    }
    // Text after the last mark becomes the final piece; when the text ended with a mark there is
    // nothing left and the call adds nothing.
    end();
    return pieces;
}

// The last non-empty piece between spaces of `text` trimmed of leading spaces and tabs: the word
// before a full stop. Found from the end, so that a sentence with many full stops is not copied
// at each of them.
std::string_view lastWordBefore(std::string_view text) {
    // For " Hello Dr" this gives "Dr". The result is a view into the caller's text, so it has to
    // be copied before that text changes.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    const auto space = text.rfind(' ');
    return space == std::string_view::npos ? text : text.substr(space + 1);
}

// The fit test and the token counts of one chunking run.
struct Fitter {
    // Held by reference: the tokenizer must outlive the fitter, which chunkText() keeps on its
    // stack for one run.
    const SentencePieceTokenizer& tokenizer;
    std::int64_t budget;
    std::int64_t voicePosition;
    PocketTtsLanguage language;

    std::int64_t tokenCount(std::string_view s) const { return static_cast<std::int64_t>(tokenizer.encode(s).size()); }

    // Measures the candidate as it will be spoken, since preparation can add a full stop and
    // leading spaces that cost tokens. Voice, text and estimated frames share one cache: with the
    // voice at 125, 40 tokens and ten words, 125 + 40 + 88 = 253 positions, well within 512.
    bool fits(std::string_view candidate, bool isMidSentence) const {
        const auto prepared = prepareText(candidate, isMidSentence, language);
        const auto n = tokenCount(prepared.text);
        return n <= budget &&
               voicePosition + n + estimatedFrames(prepared.text) <= PocketTtsConstants::kvCacheMaxLen;
    }
};

std::string joinWords(const std::vector<std::string_view>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// Fills each group with as many words as fit, in order. Groups are tested as whole sentences, with
// the capital, full stop and padding that prepareText() may add.
std::vector<std::string> splitByWords(const std::string& clause, const Fitter& fitter) {
    const auto words = spaceWords(clause);
    // A single word cannot be cut further, so the clause comes back whole even when it does not
    // fit.
    if (words.size() < 2) return {clause};
    std::vector<std::string> groups;
    std::vector<std::string_view> current;
    for (const auto word : words) {
        auto candidate = current;
        candidate.push_back(word);
        if (fitter.fits(joinWords(candidate), false)) {
            current = std::move(candidate);
        } else if (current.empty()) {
            current = {word};  // one word too long for the budget stays a group of its own
        } else {
            groups.push_back(joinWords(current));
            current = {word};
        }
    }
    if (!current.empty()) groups.push_back(joinWords(current));
    // Avoids ending on a lone word by moving one over from the group before: "a b c" and "d"
    // become "a b" and "c d". The group before needs two words or more, or it would be left empty.
    if (groups.size() >= 2) {
        auto& last = groups.back();
        auto& before = groups[groups.size() - 2];
        const auto beforeWords = spaceWords(before);
        if (spaceWords(last).size() == 1 && beforeWords.size() >= 2) {
            // `beforeWords` points into `before`, so both new strings are built in full before
            // either group is overwritten.
            const std::string newLast = std::string(beforeWords.back()) + " " + last;
            const std::string newBefore = joinWords({beforeWords.begin(), beforeWords.end() - 1});
            // Both groups are tested again, since the moved word makes the last one longer; if
            // either fails, the lone word stays by itself.
            if (fitter.fits(newBefore, false) && fitter.fits(newLast, false)) {
                before = newBefore;
                last = newLast;
            }
        }
    }
    return groups;
}

// Packs neighbouring clauses together while they fit, and goes down to words just for a clause
// that is too long by itself.
std::vector<std::string> splitLongSentence(const std::string& sentence, const Fitter& fitter) {
    std::vector<std::string> pieces;
    std::string current;
    for (const auto& clause : splitIntoClauses(sentence)) {
        const std::string candidate = current.empty() ? clause : current + " " + clause;
        if (fitter.fits(candidate, false)) {
            current = candidate;
            continue;
        }
        // What was gathered goes out before the clause that did not fit, which keeps the pieces in
        // spoken order.
        if (!current.empty()) pieces.push_back(current);
        if (fitter.fits(clause, false)) {
            current = clause;
        } else {
            // The word groups are finished pieces: `current` is emptied, so the next clause starts
            // afresh and is not joined to the last group.
            for (auto& group : splitByWords(clause, fitter)) pieces.push_back(std::move(group));
            current.clear();
        }
    }
    if (!current.empty()) pieces.push_back(current);
    // Reached when the sentence held no clause but blanks; the result is thus never empty.
    if (pieces.empty()) pieces.push_back(sentence);
    return pieces;
}

// A "sentence" of marks alone ("." of "...", a closing quotation mark) belongs to its neighbour:
// kept apart it would be spoken as a chunk of its own, and merged with a space it would change the
// text. Joined to the sentence before, or to the next when it comes first.
std::vector<std::string> joinMarkOnlySentences(std::vector<std::string> sentences) {
    // "Wait..." is split into "Wait.", "." and "." and comes back as "Wait...". In "...And so" the
    // leading marks are held in `pending` until "And so" arrives.
    std::vector<std::string> joined;
    std::string pending;
    for (auto& sentence : sentences) {
        if (!hasLetterOrNumber(sentence)) {
            if (joined.empty()) pending += sentence;
            else joined.back() += sentence;
        } else {
            joined.push_back(pending + sentence);
            pending.clear();
        }
    }
    // Marks are still pending here just when no sentence had a letter or number, so text such as
    // "..." stays one sentence.
    if (!pending.empty()) joined.push_back(std::move(pending));
    return joined;
}

}  // namespace

// The flag and the bytes are compared first, and normalisation runs for differing bytes alone: "é"
// as one scalar equals "e" with a combining acute. If ICU fails, the chunks count as different.
bool TextChunk::operator==(const TextChunk& other) const {
    if (isMidSentence != other.isMidSentence) return false;
    if (text == other.text) return true;
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    const auto a = nfc->normalize(fromUtf8(text), status);
    const auto b = nfc->normalize(fromUtf8(other.text), status);
    return U_SUCCESS(status) && a == b;
}

std::string normalizeText(std::string_view text, PocketTtsLanguage language) {
    // Trimming, the replacements and runs of white space (ICU's `\s`, the White_Space property) as
    // one space, in one pass.
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    const bool french = language == PocketTtsLanguage::french24L;
    forEachScalar(text, [&](UChar32 c) {
        // Malformed input becomes U+FFFD, so the output is valid UTF-8 whatever came in.
        if (c < 0) c = 0xFFFD;
        switch (c) {
            case 0x2018: case 0x2019: c = '\''; break;
            case 0x201C: case 0x201D: c = '"'; break;
            // Guillemets turn into straight quotes for French alone; in other languages they stay
            // as they are.
            case 0x00AB: case 0x00BB: if (french) c = '"'; break;
            case 0x00A0: case 0x202F: if (french) c = ' '; break;
            default: break;
        }
        const bool space =
            c == ' ' || ((c > 0x7F || (c >= 0x09 && c <= 0x0D)) && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE));
        if (space) {
            // A space is just noted here and written when the next visible character comes, and
            // then only after earlier output. Runs shrink to one and both ends are trimmed: "  a
            // \n b " gives "a b".
            pendingSpace = true;
            return true;
        }
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        appendUtf8(out, static_cast<char32_t>(c));
        return true;
    });
    return out;
}

PreparedText prepareText(std::string_view text, bool isMidSentence, PocketTtsLanguage language) {
    // Text from chunkText() is normalised already and passes through unchanged; the call matters
    // for text that comes straight from another caller.
    std::string t = normalizeText(text, language);
    // A mid-sentence piece skips all of this: it gets no capital, no added full stop and, below,
    // no padding, and keeps its closing comma.
    if (!isMidSentence) {
        while (!t.empty() && (t.back() == ',' || t.back() == ';' || t.back() == ':')) t.pop_back();
        // Removing a mark can bare a space, as in "word ,", and the full stop added below must
        // follow the word directly.
        t = trimSpaces(t);
        // The second byte is checked because a non-ASCII one may begin a combining mark, which
        // belongs to the first letter's cluster and needs the ICU path.
        const bool asciiInitial = !t.empty() && static_cast<unsigned char>(t[0]) < 0x80 &&
                                  (t.size() == 1 || static_cast<unsigned char>(t[1]) < 0x80);
        if (asciiInitial) {
            // An ASCII character followed by another is a cluster of its own.
            t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        } else if (!t.empty()) {
            auto u = fromUtf8(t);
            const auto clusters = synthesis::graphemes(u);
            const auto end = clusters.front().second;
            // The whole first cluster is replaced, not one code unit, since uppercasing can change
            // its length: "ß" becomes "SS".
            if (synthesis::isLetter(u.char32At(0))) {
                icu::UnicodeString first(u, 0, end);
                first.toUpper(icu::Locale::getRoot());
                u.replace(0, end, first);
                t = toUtf8(u);
            }
        }
        if (!t.empty()) {
            // Looking at one byte is enough: in UTF-8 an ASCII byte never occurs inside a longer
            // sequence.
            const char last = t.back();
            if (last != '.' && last != '!' && last != '?') t += '.';
        }
    }
    // Counted before the padding goes on. The eight spaces become part of the prepared text, so
    // they are included in the fit test's token count, but they add no words to estimatedFrames().
    const auto words = static_cast<std::int64_t>(spaceWords(t).size());
    if (!isMidSentence && words < PocketTtsConstants::shortTextWordThreshold)
        return {std::string(8, ' ') + t, PocketTtsConstants::shortTextPadFrames};
    return {t, PocketTtsConstants::longTextExtraFrames};
}

// Rounded up, as fits() reserves cache positions by it: ten words give (5 + 2) * 12.5 = 87.5, so
// 88 frames, and no words at all give 25.
std::int64_t estimatedFrames(std::string_view preparedText) {
    const double words = static_cast<double>(whitespaceWordCount(preparedText));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((words * 0.5 + 2.0) * 12.5)));
}

// Counts full words where estimatedFrames() counts halves, and rounds down: ten words give 150
// frames, three give 62.5, so 62.
std::int64_t maxGenerationFrames(std::string_view chunkText) {
    const double words = static_cast<double>(spaceWords(chunkText).size());
    return static_cast<std::int64_t>((words + 2.0) * 12.5);
}

std::vector<std::string> splitIntoSentences(std::string_view text, PocketTtsLanguage language) {
    const auto& abbreviationSet = abbreviations(language);
    return splitAfterMarks(clustersOf(text), [&](const std::vector<std::string>& clusters, std::size_t i,
                                                 const std::string& accumulated) {
        const auto& c = clusters[i];
        if (c == "!" || c == "?") return true;
        if (c != ".") return false;
        // The last byte of `accumulated` is the full stop just added, so cutting one byte leaves
        // the text before it.
        const std::string word(lastWordBefore(std::string_view(accumulated).substr(0, accumulated.size() - 1)));
        // "Dr. Smith" stays together. The same holds at a real sentence end: after "etc." the text
        // runs on to the next mark.
        if (abbreviationSet.contains(lowercased(word))) return false;
        const auto wordClusters = clustersOf(word);
        if (wordClusters.size() == 1) {
            const UChar32 letter = firstScalar(wordClusters.front());
            if (synthesis::isLetter(letter) && u_isUUppercase(letter)) return false;  // an initial such as "J."
        }
        return !(i + 1 < clusters.size() && isNumberCluster(clusters[i + 1]));  // "3.14"
    });
}

// Semicolons and colons always end a clause; a comma does too unless it stands directly between
// two numbers.
std::vector<std::string> splitIntoClauses(std::string_view sentence) {
    return splitAfterMarks(clustersOf(sentence), [](const std::vector<std::string>& clusters, std::size_t i,
                                                    const std::string&) {
        const auto& c = clusters[i];
        if (c != "," && c != ";" && c != ":") return false;
        return !(c == "," && i > 0 && i + 1 < clusters.size() && isNumberCluster(clusters[i - 1]) &&
                 isNumberCluster(clusters[i + 1]));  // "1,000"
    });
}

std::vector<TextChunk> chunkText(std::string_view text, const SentencePieceTokenizer& tokenizer,
                                 std::int64_t maxTokens, std::int64_t preferredTokens,
                                 std::int64_t voiceCachePosition, PocketTtsLanguage language) {
    const Fitter fitter{tokenizer, maxTokens, voiceCachePosition, language};
    // The preferred size can lower the point where merging stops but never raise it above the hard
    // limit.
    const std::int64_t target = std::min(preferredTokens, maxTokens);
    const std::string s = normalizeText(text, language);
    // Short text skips the splitting altogether. Empty text that passes gives one chunk with an
    // empty string, in keeping with the promise that the result is never empty.
    if (fitter.tokenCount(s) <= target && fitter.fits(s, false)) return {{s, false}};

    std::vector<TextChunk> items;
    for (const auto& sentence : joinMarkOnlySentences(splitIntoSentences(s, language))) {
        if (fitter.fits(sentence, false)) {
            items.push_back({sentence, false});
            continue;
        }
        const auto pieces = splitLongSentence(sentence, fitter);
        // The first piece still opens the sentence and is prepared like one; those after it are
        // marked as continuing it.
        for (std::size_t i = 0; i < pieces.size(); ++i) items.push_back({pieces[i], i > 0});
    }
    if (items.empty()) return {{s, false}};

    std::vector<TextChunk> chunks;
    // From here on neighbours are merged greedily, with `current` as the open chunk.
    TextChunk current = std::move(items.front());
    for (std::size_t i = 1; i < items.size(); ++i) {
        auto& item = items[i];
        // One flag covers a whole chunk and decides its preparation, so items with different flags
        // are never merged. The opening piece of a long sentence may join the sentence before it,
        // but not its own continuation.
        if (item.isMidSentence != current.isMidSentence) {
            chunks.push_back(std::move(current));
            current = std::move(item);
            continue;
        }
        std::string candidate = current.text + " " + item.text;
        // Two limits apply: the preferred size on the plain text, and the hard budget and cache on
        // the prepared text. The preferred size just stops merging; a single item above it remains
        // one chunk if it fits.
        if (fitter.tokenCount(candidate) > target || !fitter.fits(candidate, current.isMidSentence)) {
            chunks.push_back(std::move(current));
            current = std::move(item);
        } else {
            current.text = std::move(candidate);
        }
    }
    // The open chunk is never empty-handed at this point: the loop always leaves one item in
    // `current`, which has to be added here.
    chunks.push_back(std::move(current));
    return chunks;
}

}  // namespace vocalith::PocketTtsSynthesizer
