// One unit's pronunciation in its context: the lexicon row's variants, phrases, homographs,
// spelled abbreviations, hyphenated words and words the lexicon lacks.
#include <string>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsText.h"

namespace vocalith {

namespace {

using N = LuxTtsEnglishNormalizer;
constexpr std::string_view kLinkingR = "\u0279";
constexpr std::string_view kFlap = "\u027E";

std::string replaceCurlyApostrophes(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        // U+2019 is three bytes in UTF-8: the extra step of 2 and the loop's own 1 pass over all
        // of them. Near the end substr just returns fewer bytes, which cannot match.
        if (word.substr(i, 3) == "\u2019") {
            out += '\'';
            i += 2;
        } else {
            out += word[i];
        }
    }
    return out;
}

bool nextIsVowel(const LuxTtsG2p::UnitContext& c) {
    return c.nextPhoneme && luxtts::isOneOf(*c.nextPhoneme, N::vowelPhonemes);
}
bool nextIsR(const LuxTtsG2p::UnitContext& c) { return c.nextPhoneme && *c.nextPhoneme == kLinkingR; }

// Removes a whole grapheme cluster, so a phoneme goes together with its combining marks and the
// cut never falls inside a UTF-8 sequence.
std::string withoutLastCharacter(std::string_view s) {
    const auto cs = luxtts::characters(s);
    return cs.empty() ? std::string() : std::string(s.substr(0, s.size() - cs.back().size()));
}

// Compares whole clusters: a final letter carrying a combining mark does not equal the bare
// letter, though a byte comparison could be misled by the mark.
bool endsWithCharacter(std::string_view s, std::string_view c) {
    const auto cs = luxtts::characters(s);
    return !cs.empty() && cs.back() == c;
}

// At least two characters, all of them letters, written in capitals.
bool isSpelledAbbreviation(std::string_view w, const LuxTtsG2p::WordSet& allcaps) {
    return luxtts::characters(w).size() >= 2 && luxtts::uppercased(w) == w && N::isAllLetters(w) &&
           !allcaps.contains(luxtts::lowercased(w));
}

}  // namespace

std::optional<LuxTtsG2p::Row> LuxTtsG2p::lookupRow(std::string_view word) const {
    const std::string w = replaceCurlyApostrophes(word);
    // The spelling as written is tried first, so "Polish" gets its own row if there is one and
    // otherwise that of "polish".
    if (auto row = d_->entries.find(w)) return row;
    return d_->entries.find(luxtts::lowercased(w));
}

// The first matching case wins: chunk end, reduced form, pause, following r, following vowel,
// chunk start, then the plain mid form. Optional variants that are absent fall through or give way
// to mid. The returned flag is true only for results made from row.unstr.
LuxTtsG2p::Pronunciation LuxTtsG2p::chooseVariant(const Row& row, const UnitContext& c, bool useStart) const {
    if (c.atChunkEnd) return {row.final.value_or(row.mid), false};
    // The reduced form needs speech that runs on: it is passed over before a pause or when
    // stressAhead is set.
    if (row.unstr && !c.stressAhead && !c.beforePause) {
        const std::string& u = *row.unstr;
        // The test for an empty mid protects the back() below, which needs at least one character.
        if (nextIsVowel(c) && row.vowel && !row.mid.empty()) {
            const std::string last = luxtts::characters(row.mid).back();
            // The linking r or the flap of the full form carries over to the reduced one.
            if (*row.vowel == row.mid + std::string(kLinkingR) && endsWithCharacter(u, last))
                return {u + std::string(kLinkingR), true};
            // With mid "ðæt", vowel "ðæɾ" and unstr "ðət", both plain forms end in t and the vowel
            // form only swaps it for the flap, so the reduced form becomes "ðəɾ".
            if (*row.vowel == withoutLastCharacter(row.mid) + std::string(kFlap) && endsWithCharacter(u, last))
                return {withoutLastCharacter(u) + std::string(kFlap), true};
        }
        return {u, true};
    }
    // Tested ahead of the r and vowel variants, so a word does not link to the next one across a
    // pause.
    if (c.beforePause) return {row.pause.value_or(row.mid), false};
    if (nextIsR(c) && row.rvar) return {*row.rvar, false};
    if (nextIsVowel(c) && row.vowel) return {*row.vowel, false};
    if (useStart && c.atChunkStart && row.start) return {*row.start, false};
    return {row.mid, false};
}

// Goes from the most specific source to the least: spelled abbreviation, homograph by tag, lexicon
// row, guess. Only the lexicon row adapts to the neighbouring sounds.
LuxTtsG2p::Pronunciation LuxTtsG2p::pronounceWord(std::string_view w, const UnitContext& c) const {
    if (isSpelledAbbreviation(w, d_->allcapsWords)) return {spellLetters(w), false};
    if (c.tag) {
        if (const auto h = d_->homographs.find(luxtts::lowercased(w)); h != d_->homographs.end()) {
            // A homograph without an entry for this tag falls through to the ordinary lexicon row.
            if (const auto t = h->second.find(*c.tag); t != h->second.end()) return {t->second, false};
        }
    }
    if (const auto row = lookupRow(w)) return chooseVariant(*row, c, true);
    return {guessPronunciation(w), false};
}

// Picks a stored variant of the phrase by position and following sound, and composes one from the
// single words if none applies. At the chunk start the start variants come before final, so a
// phrase that fills the whole chunk takes its start form when it has one.
std::string LuxTtsG2p::pronouncePhrase(const PhraseEntry& e, const std::vector<std::string>& words,
                                       const UnitContext& c) const {
    bool cap = false;
    if (!words.empty()) {
        const auto first = luxtts::characters(words.front());
        cap = !first.empty() && luxtts::isUppercase(first.front());
    }
    const bool atEnd = c.atChunkEnd;
    if (c.atChunkStart) {
        if (cap && e.startcap) return *e.startcap;
        if (e.start) return *e.start;
    }
    if (atEnd && e.final) return *e.final;
    if (c.nextPhoneme && !atEnd && !c.beforePause) {
        if (nextIsR(c) && e.rvar) return *e.rvar;
        if (nextIsVowel(c) && e.vowel) return *e.vowel;
    }
    // At the chunk end the mid variants are skipped even if present, so that the composition below
    // can give the last word its final form.
    if (!atEnd) {
        if (cap && e.midcap) return *e.midcap;
        if (e.mid) return *e.mid;
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        // Words inside the phrase get their mid form without regard to their neighbours; only the
        // last word at the chunk end may use final.
        const auto row = lookupRow(words[i]);
        if (!row)
            out += guessPronunciation(words[i]);
        else
            out += atEnd && i + 1 == words.size() ? row->final.value_or(row->mid) : row->mid;
    }
    return out;
}

std::string LuxTtsG2p::pronounceHyphenated(const std::vector<std::string>& parts, const UnitContext& c) const {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "-" : "") + parts[i];
    // A row for the whole compound wins over its parts; the reduced-form flag is dropped because
    // only the phonemes are returned.
    if (const auto row = lookupRow(joined)) return chooseVariant(*row, c, true).phonemes;
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        const auto row = lookupRow(p);
        // Only the last part touches the next unit, so it alone is chosen by context. It passes
        // useStart as false, since it does not open the chunk even when the compound does. The
        // parts are joined without a space.
        if (i + 1 < parts.size())
            out += row ? row->mid : guessPronunciation(p);
        else if (isSpelledAbbreviation(p, d_->allcapsWords))
            out += spellLetters(p);
        else
            out += row ? chooseVariant(*row, c, false).phonemes : guessPronunciation(p);
    }
    return out;
}

// Tries ever weaker guesses: a known stem plus a suffix, spelling a word in capitals, splitting at
// case changes, and finally spelling out the letters. The suffix steps work on the lower-cased
// copy v, the later ones on w, whose capitals they need.
std::string LuxTtsG2p::guessPronunciation(std::string_view w) const {
    const std::string v = replaceCurlyApostrophes(luxtts::lowercased(w));
    for (const std::string_view ending : {std::string_view("'s"), std::string_view("s'")}) {
        if (v.ends_with(ending)) {
            // Both endings are two bytes long, so "dog's" and "dogs'" are each looked up as "dog"
            // and get the same suffix.
            if (const auto row = lookupRow(std::string_view(v).substr(0, v.size() - 2)))
                return appendPluralSuffix(row->mid);
        }
    }
    if (v.ends_with('s')) {
        if (const auto row = lookupRow(std::string_view(v).substr(0, v.size() - 1))) return appendPluralSuffix(row->mid);
    }
    if (luxtts::characters(w).size() >= 2 && luxtts::uppercased(w) == w && w.find('\'') == std::string_view::npos)
        return spellLetters(w);
    // Two or more parts are non-empty pieces of w, so each is shorter than w and the recursive
    // call below comes to an end.
    const auto parts = splitCaseParts(w);
    if (parts.size() >= 2) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out += ' ';
            const auto& part = parts[i];
            // A lone letter is read by its letter name before the lexicon is asked, so a row for a
            // one-letter word is not used here.
            if (luxtts::characters(part).size() == 1 && luxtts::isLetter(part)) {
                const auto it = d_->letters.find(luxtts::lowercased(part));
                out += placeStress(it == d_->letters.end() ? "" : it->second, "\u02C8");
            } else if (const auto row = lookupRow(part)) {
                out += row->mid;
            } else {
                out += guessPronunciation(part);
            }
        }
        return out;
    }
    return spellLetters(w);
}

// The last letter takes the primary stress and the earlier ones the secondary. If b is "biː" and c
// is "siː", "BBC" gives "bˌiːbˌiːsˈiː". Characters that are not letters are dropped first, so the
// primary stress still falls on the last letter in "A.B.", and a word without letters gives an
// empty string.
std::string LuxTtsG2p::spellLetters(std::string_view word) const {
    std::vector<std::string> kept;
    for (auto& c : luxtts::characters(luxtts::lowercased(word)))
        if (luxtts::isLetter(c)) kept.push_back(std::move(c));
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto it = d_->letters.find(kept[i]);
        out += placeStress(it == d_->letters.end() ? "" : it->second, i + 1 == kept.size() ? "\u02C8" : "\u02CC");
    }
    return out;
}

std::vector<std::string> LuxTtsG2p::splitCaseParts(std::string_view word) {
    const auto cs = luxtts::characters(word);
    const auto lowerOrApostrophe = [&](std::size_t i) { return luxtts::isLowercase(cs[i]) || cs[i] == "'"; };
    std::vector<std::string> parts;
    std::string current;
    std::size_t i = 0;
    while (i < cs.size()) {
        if (luxtts::isUppercase(cs[i])) {
            std::size_t j = i;
            while (j < cs.size() && luxtts::isUppercase(cs[j])) ++j;
            // The last capital of a run belongs to the lower-case letters after it: "HTMLParser"
            // gives "HTML" and "Parser". A single capital leaves no run to store, so "iPhone"
            // gives "i" and "Phone".
            if (j < cs.size() && lowerOrApostrophe(j)) {
                if (j - i >= 2) {
                    std::string run;
                    for (std::size_t k = i; k + 1 < j; ++k) run += cs[k];
                    parts.push_back(std::move(run));
                }
                // The capital waits in current. Character j is lower case or an apostrophe, so the
                // next turn takes the other branch and completes the part.
                current = cs[j - 1];
            } else {
                std::string run;
                for (std::size_t k = i; k < j; ++k) run += cs[k];
                parts.push_back(std::move(run));
                current.clear();
            }
            i = j;
        } else {
            // The first character is taken whatever it is, so digits and signs also move the loop
            // on; "MP3" ends as "MP" and "3".
            current += cs[i++];
            while (i < cs.size() && lowerOrApostrophe(i)) current += cs[i++];
            parts.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    std::erase_if(parts, [](const std::string& p) { return p.empty(); });
    return parts;
}

// Removes the stress marks already present and sets one mark directly before the first vowel, not
// before the syllable: "biː" with "ˌ" gives "bˌiː". Without a vowel the mark goes in front.
std::string LuxTtsG2p::placeStress(std::string_view pronunciation, std::string_view mark) {
    std::string out;
    bool placed = false;
    for (const auto& c : luxtts::characters(pronunciation)) {
        if (luxtts::isOneOf(c, N::stressMarks)) continue;
        if (!placed && luxtts::isOneOf(c, N::vowelPhonemes)) {
            out += mark;
            placed = true;
        }
        out += c;
    }
    return placed ? out : std::string(mark) + out;
}

std::string LuxTtsG2p::appendPluralSuffix(std::string_view pronunciation) {
    const auto cs = luxtts::characters(pronunciation);
    if (cs.empty()) return {};
    const std::string p(pronunciation);
    // Sibilants are tested first, so a sound held by both sets takes the longer ending.
    if (luxtts::isOneOf(cs.back(), N::sibilants)) return p + "\u026Az";
    if (luxtts::isOneOf(cs.back(), N::voicelessConsonants)) return p + "s";
    return p + "z";
}

// Passes over leading stress marks, which would otherwise hide the sound from the vowel and r
// tests: "ˈæpəl" gives "æ". An empty string or one made only of marks has no first phoneme.
std::optional<std::string> LuxTtsG2p::firstPhoneme(std::string_view pronunciation) {
    for (const auto& c : luxtts::characters(pronunciation))
        if (!luxtts::isOneOf(c, N::stressMarks)) return c;
    return std::nullopt;
}

}  // namespace vocalith
