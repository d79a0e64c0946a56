// Text to one phoneme string: tokens, hyphenated words, punctuation and quotes, chunks, phrases,
// homograph cues, break marks, and the right-to-left pass that gives each unit its context.
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsText.h"

namespace vocalith {

namespace {

using N = LuxTtsEnglishNormalizer;
using Kind = LuxTtsG2p::Item::Kind;

// The primary stress mark. phonemizeChunk searches each finished pronunciation for it, so that the
// units further left know that stress lies ahead.
constexpr std::string_view kPrimary = "\u02C8";
constexpr std::string_view kDot = "d\u02C8\u0251\u02D0t";
constexpr std::string_view kExclamation = "\u02C8\u025Bkskl\u0259m\u02CCe\u026A\u0283\u0259n";

bool isSpace(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}
bool isLetterScalar(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }
bool isDigitScalar(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool isAsciiLetter(char32_t c) { return c <= 0x7F && isLetterScalar(c); }

// Four bytes are the longest UTF-8 sequence, so cutting there leaves the first scalar whole; empty
// text gives 0.
char32_t firstScalar(std::string_view text) {
    const auto s = decodeScalars(text.substr(0, std::min<std::size_t>(text.size(), 4)));
    return s.empty() ? 0 : s.front();
}

// Goes left to right and never searches what it has written: three blanks with each pair turned
// into one still leave two, which is why the caller that squeezes blanks loops. `find` must not be
// empty, or the search would not advance.
void replaceAll(std::string& text, std::string_view find, std::string_view with) {
    if (text.find(find) == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0, at = 0;
    while ((at = text.find(find, from)) != std::string::npos) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + find.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

const AppLogger& conversionLogger() {
    static const AppLogger logger("LuxTtsG2p");
    return logger;
}

// parts is filled for hyphenated units only; start and end are scalar offsets, by which neighbours
// are tested for touching.
struct TextUnit {
    Kind kind;
    std::string text;
    std::vector<std::string> parts;
    std::int64_t start, end;
};

// Sets and counts down how many words ahead a cue still holds. phonemizeChunk reads the cues
// before updating them with the same word, and the countdown at the end also applies to a value
// just set: past = 3 becomes 2 and reaches the next two words, verb = 2 becomes 1 and reaches one.
void updateCues(const LuxTtsG2p& g, std::string_view w, LuxTtsG2p::Cues& c) {
    std::string v = luxtts::lowercased(w);
    replaceAll(v, "\u2019", "'");
    // A lowercase "i" only counts the cues down, while the pronoun "I" goes through the lists.
    if (!(v == "i" && w != "I")) {
        std::string b;
        // These three come before the general rule, which would leave "wo", "ca" and "sha".
        if (v == "won't") b = "will";
        else if (v == "can't") b = "can";
        else if (v == "shan't") b = "shall";
        else if (v.ends_with("n't")) b = v.substr(0, v.size() - 3);
        else if (v.ends_with("'ll")) b = "will";
        else if (v.ends_with("'ve")) b = "have";
        else if (v.ends_with("'s")) b = "is";
        else b = v;
        if (g.pastf().contains(b)) {
            c.noun = 0, c.past = 3, c.verb = 0;
        } else if (g.verbf().contains(b)) {
            c.noun = 0, c.sVerb = 0, c.verb = 2;
        } else if (g.verbsf().contains(b)) {
            c.past = 0, c.verb = 0, c.noun = 0, c.sVerb = 2;
        } else if (g.nounf().contains(b)) {
            c.past = 0, c.noun = 2, c.sVerb = 0, c.verb = 0;
        }
        if (g.verbextend().contains(b)) return;  // the cues pass on one word further
    }
    for (std::int64_t* n : {&c.verb, &c.sVerb, &c.noun, &c.past})
        if (*n > 0) --*n;
}

}  // namespace

std::string LuxTtsG2p::phonemize(std::string_view input) const {
    std::string text(input);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kReplacements = {{
        {"\uFF0C", ","}, {"\u3002", "."}, {"\uFF01", "!"}, {"\uFF1F", "?"}, {"\uFF1B", ";"}, {"\uFF1A", ":"},
        {"\u3001", ","}, {"\u2018", "'"}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u2019", "'"},
        {"\u22EF", "\u2026"}, {"\u00B7\u00B7\u00B7", "\u2026"}, {"\u30FB\u30FB\u30FB", "\u2026"}, {"...", "\u2026"}}};
    for (const auto& [find, with] : kReplacements) replaceAll(text, find, with);
    return phonemizeNormalized(N::normalize(text));
}

// ASCII letters with their apostrophes and runs of digits make one token each, any other scalar a
// token alone. Offsets count scalars, not bytes: "don't-42" gives "don't" [0, 5), "-" [5, 6) and
// "42" [6, 8).
std::vector<LuxTtsG2p::RawToken> LuxTtsG2p::rawTokens(std::string_view text) {
    const auto s = decodeScalars(text);
    std::vector<RawToken> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (isAsciiLetter(c)) {
            while (j < s.size() && (isAsciiLetter(s[j]) || s[j] == U'\'')) ++j;
        } else if (isDigitScalar(c)) {
            while (j < s.size() && isDigitScalar(s[j])) ++j;
        }
        tokens.push_back({utf8Of(std::u32string_view(s).substr(i, j - i)), static_cast<std::int64_t>(i),
                          static_cast<std::int64_t>(j)});
        i = j;
    }
    return tokens;
}

// Tokens become units (words, hyphenated words, literals), and units are gathered into chunks that
// end at punctuation. Each chunk goes through phonemizeChunk as a whole, because a word's sound
// depends on its neighbours there, and the results are joined with the marks between them.
std::string LuxTtsG2p::phonemizeNormalized(std::string_view text) const {
    const auto tokens = rawTokens(text);
    std::vector<TextUnit> units;
    // Letters the lexicon cannot say (other scripts) would come out as bare stress marks, and
    // digits of other scripts as nothing: the word they make is left out, with one line in the log.
    std::string unsayable;
    std::int64_t unsayableEnd = -1;
    const auto reportUnsayable = [&] {
        if (!unsayable.empty())
            conversionLogger().warning("LuxTTS G2P left out a word it cannot pronounce: " + unsayable);
        unsayable.clear();
    };
    const auto startsWithLetter = [](const RawToken& t) { return !t.text.empty() && isAsciiLetter(firstScalar(t.text)); };
    for (std::size_t i = 0; i < tokens.size();) {
        const RawToken& t = tokens[i];
        const char32_t first = t.text.empty() ? 0 : firstScalar(t.text);
        if (t.text.empty() || (!isLetterScalar(first) && !isDigitScalar(first))) {
            units.push_back({Kind::literal, t.text, {}, t.start, t.end});
            ++i;
            continue;
        }
        if ((!isAsciiLetter(first) && isLetterScalar(first)) || (isDigitScalar(first) && first > 0x7F)) {
            // Letters outside ASCII arrive one per token. Tokens that touch are one word and are
            // logged together; a gap reports the word before.
            if (t.start != unsayableEnd) reportUnsayable();
            unsayable += t.text;
            unsayableEnd = t.end;
            ++i;
            continue;
        }
        if (isLetterScalar(first)) {
            std::vector<std::string> parts{t.text};
            std::size_t j = i;
            // All three tokens must touch, so "well-known" is one unit while "well - known" stays
            // apart. A digit after the hyphen ends the chain too.
            while (j + 2 < tokens.size() && tokens[j + 1].text == "-" && tokens[j + 1].start == tokens[j].end &&
                   tokens[j + 2].start == tokens[j + 1].end && startsWithLetter(tokens[j + 2])) {
                parts.push_back(tokens[j + 2].text);
                j += 2;
            }
            if (parts.size() >= 2) {
                units.push_back({Kind::hyph, {}, std::move(parts), t.start, tokens[j].end});
                i = j + 1;
                continue;
            }
        }
        units.push_back({Kind::word, t.text, {}, t.start, t.end});
        ++i;
    }
    reportUnsayable();

    std::vector<std::string> pieces;
    std::vector<Item> items;
    // Runs parallel to items: flags[i] says that a quote or bracket stood before item i within the
    // chunk. Both must be pushed together.
    std::vector<bool> flags;
    bool quote = false;
    const auto flush = [&] {
        if (!items.empty()) {
            std::string joined;
            for (const auto& p : phonemizeChunk(items, flags)) {
                if (p.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += p;
            }
            if (!joined.empty()) pieces.push_back(std::move(joined));
        }
        items.clear();
        flags.clear();
        quote = false;
    };
    for (std::size_t k = 0; k < units.size(); ++k) {
        const TextUnit& u = units[k];
        if (u.kind != Kind::literal) {
            items.push_back({u.kind, u.text, u.parts});
            flags.push_back(quote);
            quote = false;
            continue;
        }
        std::string lit = u.text == "\u2014" || u.text == "\u2013" ? ";" : u.text;
        // Spoken only between two words or numbers ("a.b"): a mark beside another mark ("No!!") is punctuation.
        const bool glued = k > 0 && units[k - 1].kind != Kind::literal && units[k - 1].end == u.start && k + 1 < units.size() &&
                           units[k + 1].kind != Kind::literal && units[k + 1].start == u.end;
        const char32_t first = lit.empty() ? 0 : firstScalar(lit);
        if (N::contains(N::sentencePunctuation, first) || lit == "\u2026") {
            // Between touching words a stop or exclamation mark is spoken, a comma is dropped
            // without ending the chunk, and a question mark ends the chunk without being written.
            if (glued && lit == ".") {
                items.push_back({Kind::literal, std::string(kDot), {}});
                flags.push_back(false);
            } else if (glued && lit == "!") {
                items.push_back({Kind::literal, std::string(kExclamation), {}});
                flags.push_back(false);
            } else if (glued && lit == ",") {
            } else if (glued && lit == "?") {
                flush();
            } else {
                flush();
                if (lit != "\u2026") {
                    pieces.push_back(lit);
                    if (lit == "," || lit == ";" || lit == ":") pieces.push_back(" ");
                }
            }
        } else if (lit == "\"" || lit == "'" || lit == "(" || lit == ")" || lit == "[" || lit == "]" ||
                   lit == "\u00AB" || lit == "\u00BB") {
            // At the start of a chunk no word stands before the quote, so no flag is raised.
            if (!items.empty()) quote = true;
        }
    }
    flush();

    std::string out;
    for (const auto& p : pieces) out += p;
    while (out.find("  ") != std::string::npos) replaceAll(out, "  ", " ");
    // Trim spaces (category Zs) and tabs, not line ends.
    auto s = decodeScalars(out);
    const auto trimmed = [](char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; };
    std::size_t a = 0, b = s.size();
    while (a < b && trimmed(s[a])) ++a;
    while (b > a && trimmed(s[b - 1])) --b;
    return utf8Of(std::u32string_view(s).substr(a, b - a));
}

// The order is the priority when several cues are alive. sVerb speaks only for words ending in s
// and otherwise falls through to past and noun; without a live cue there is no tag.
std::optional<std::string> LuxTtsG2p::homographTag(std::string_view word, const Cues& cues) {
    if (cues.verb > 0) return "verb";
    if (cues.sVerb >= 1 && luxtts::lowercased(word).ends_with('s')) return "verb";
    if (cues.past > 0) return "past";
    if (cues.noun > 0) return "noun";
    return std::nullopt;
}

// Works in three passes. Left to right it groups items into phrases or single units, left to right
// again it sets tags and breaks from the words before, and right to left it pronounces, since each
// unit needs the first phoneme of the one after it. The result holds one string per unit, so a
// phrase of three words gives one entry.
std::vector<std::string> LuxTtsG2p::phonemizeChunk(const std::vector<Item>& items, const std::vector<bool>& q) const {
    struct Unit {
        Kind kind;
        const PhraseEntry* phrase = nullptr;
        std::size_t first = 0, count = 1;
    };
    const std::size_t n = items.size();
    std::vector<Unit> units;
    for (std::size_t i = 0; i < n;) {
        if (items[i].kind != Kind::word) {
            units.push_back({items[i].kind, nullptr, i, 1});
            ++i;
            continue;
        }
        const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(maxPhraseLength(), 1)), n - i);
        const PhraseEntry* found = nullptr;
        std::size_t length = 1;
        // Longest first, so a short phrase cannot hide a longer one that starts at the same word.
        for (std::size_t L = m; L >= 2 && !found; --L) {
            bool ok = true;
            std::string key;
            for (std::size_t k = i; k < i + L && ok; ++k) {
                // A quote or bracket inside the span breaks the phrase; one before its first word
                // does not.
                if (items[k].kind != Kind::word || (k > i && q[k])) ok = false;
                if (k > i) key += ' ';
                key += luxtts::lowercased(items[k].text);
            }
            if (!ok) continue;
            const auto it = phrases().find(key);
            if (it == phrases().end()) continue;
            const PhraseEntry& e = it->second;
            const bool atEnd = i + L == n, atStart = i == 0;
            const bool midish = e.mid || e.midcap || e.vowel || e.rvar;
            // The midish forms serve anywhere in the chunk, final only at its end, start and
            // startcap only at its beginning.
            bool usable = midish || (e.final && atEnd) || ((e.start || e.startcap) && atStart);
            if (e.atEndOnly && !atEnd && !midish) usable = false;
            if (usable) {
                found = &e;
                length = L;
            }
        }
        units.push_back({Kind::word, found, i, length});
        i += length;
    }

    const std::size_t count = units.size();
    std::vector<std::optional<std::string>> tags(count);
    std::vector<bool> breaks(count, false);
    std::vector<std::string> prons(count);
    Cues cues;
    // Counts items since the last break or quote. If "and" is a pause word, "we stopped and left"
    // reaches it with r = 2, so a break goes before "and"; that unit is not counted itself, and
    // "left" brings r to 1.
    std::int64_t r = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Unit& u = units[k];
        if (q[u.first]) r = 0;
        if (u.kind == Kind::word && !u.phrase) {
            const std::string& w = items[u.first].text;
            // Read before updateCues runs on this word, so that a word is not its own cue.
            tags[k] = homographTag(w, cues);
            if (pauseWords().contains(luxtts::lowercased(w)) && r >= 2 && u.first != n - 1) {
                breaks[k] = true;
                r = 0;
            }
        }
        for (std::size_t i = u.first; i < u.first + u.count; ++i) {
            // Words inside a phrase get no tag but still cue the words after them.
            if (items[i].kind == Kind::word) updateCues(*this, items[i].text, cues);
            if (!breaks[k]) ++r;
        }
    }

    std::optional<std::string> nextPhoneme;
    // stressAhead says that some unit to the right has primary stress. stressSinceReduction says
    // the same but is cleared by a reduced word, so the next word to the left sees only stress
    // found since; a hyphenated unit sets it back to stressAhead.
    bool beforePause = false, stressAhead = false, stressSinceReduction = false;
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t k = count - 1 - step;
        const Unit& u = units[k];
        UnitContext c;
        c.tag = tags[k];
        c.atChunkEnd = u.first + u.count == n;
        c.atChunkStart = u.first == 0;
        c.nextPhoneme = nextPhoneme;
        c.beforePause = beforePause;
        std::string p;
        if (u.phrase) {
            std::vector<std::string> words;
            for (std::size_t i = u.first; i < u.first + u.count; ++i) words.push_back(items[i].text);
            p = pronouncePhrase(*u.phrase, words, c);
        } else if (u.kind == Kind::word) {
            c.stressAhead = stressSinceReduction;
            const auto w = pronounceWord(items[u.first].text, c);
            p = w.phonemes;
            // Must come before the stress test below, which sets the flag again when the reduced
            // word itself carries stress.
            if (w.reduced) stressSinceReduction = false;
        } else if (u.kind == Kind::hyph) {
            c.stressAhead = stressAhead;
            p = pronounceHyphenated(items[u.first].parts, c);
            stressSinceReduction = stressAhead;
        } else {
            p = items[u.first].text;
        }
        if (p.find(kPrimary) != std::string::npos) stressAhead = stressSinceReduction = true;
        nextPhoneme = firstPhoneme(p);
        // Handed on to the unit at the left, for which a break or quote before this unit is a
        // pause after its own end.
        beforePause = breaks[k] || q[u.first];
        prons[k] = std::move(p);
    }
    return prons;
}

}  // namespace vocalith
