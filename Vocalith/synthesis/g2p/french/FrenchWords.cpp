// The reading of one French word (fixed table, lexicon, the fallback's answer, or part by part),
// acronyms spelled with letter names, and the consonant a word takes on before a vowel.

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Vocalith/synthesis/g2p/french/FrenchPhonology.h"
#include "Vocalith/synthesis/g2p/french/FrenchText.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::FrenchPhonology {

using detail::scalars;
using detail::utf8;
using detail::isConsonantPhoneme;
using detail::isStressMark;

namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;
using Set = std::unordered_set<std::string_view>;

// Keys are matched exactly as written, so a capitalised form misses this table and goes on to the
// lexicon. A hit wins over both lexicons, and lexiconEntry hands it on as unadapted.
const Table& fixedPronunciations() {
    static const Table t{
        {"est", "ɛ"},   {"dix", "dis"}, {"as", "a"},  {"plus", "ply"}, {"fils", "fis"}, {"eu", "y"},
        {"tous", "tu"}, {"y", "i"},     {"eus", "y"}, {"un", "œ\u0303"},     {"os", "ɔs"},    {"eut", "y"},
        {"six", "sis"}, {"ai", "e"},    {"août", "ut"}, {"ces", "se"}, {"es", "ɛ"},     {"pays", "pɛi"},
    };
    return t;
}

// Keys are lower-case single letters. An accented letter or a digit has no entry, so isAcronym
// refuses it as a lone character and spellLetters passes over it.
const Table& letterNames() {
    static const Table t{
        {"a", "a"},  {"b", "be"}, {"c", "se"}, {"d", "de"}, {"e", "ə"},  {"f", "ɛf"},      {"g", "ʒe"},
        {"h", "aʃ"}, {"i", "i"},  {"j", "ʒi"}, {"k", "ka"}, {"l", "ɛl"}, {"m", "ɛm"},      {"n", "ɛn"},
        {"o", "o"},  {"p", "pe"}, {"q", "ky"}, {"r", "ɛʁ"}, {"s", "ɛs"}, {"t", "te"},      {"u", "y"},
        {"v", "ve"}, {"w", "dubləve"}, {"x", "iks"}, {"y", "iɡʁɛk"}, {"z", "zɛd"},
    };
    return t;
}

// These words gain z even where their spelling matches zBlockingEndings: "nous" ends in "us" and
// "mais" in "is".
const Set& zLiaisonWords() {
    static const Set s{"plus", "nous",   "vous", "sous",  "dans",  "pas",     "mais",
                       "très", "jamais", "trois", "moins", "puis", "depuis", "alors",
                       "toujours", "après", "dès", "chez", "assez"};
    return s;
}

const Set& nasalLiaisonWords() {
    static const Set s{"en", "on", "un", "bien", "son", "mon", "ton", "aucun", "rien", "bon", "certain", "plein", "lun"};
    return s;
}

// Words in d belong here too, since their linking sound is t: "grand" read "ɡʁɑ̃" becomes "ɡʁɑ̃t".
const Set& tLiaisonWords() {
    static const Set s{"tout",  "sont",   "ont",     "fait",   "peut", "doit",  "vont",   "font",
                       "dont",  "quand",  "grand",   "petit",  "avant", "pendant", "devant", "était",
                       "est",   "soit",   "furent",  "sept",   "huit", "vingt", "fort",   "trop"};
    return s;
}

constexpr std::u32string_view acronymVowels = U"AEIOUYÀÂÉÈÊËÎÏÔÛÙÜ";

// The length test must come first: with a suffix longer than s the subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}


// Compiled once; searched over the whole word.
const synthesis::Pattern& zBlockingEndings() {
    static const synthesis::Pattern p{"(is|us|és)$"};
    return p;
}
const synthesis::Pattern& tLinkingEndings() {
    static const synthesis::Pattern p{"(ait|aient|eut|ont)$"};
    return p;
}

bool matches(const synthesis::Pattern& p, std::string_view text) {
    return synthesis::findFirst(p, synthesis::fromUtf8(text)).has_value();
}

// The phonemes with their last character replaced by `with`.
std::string replaceLastCharacter(std::string_view phonemes, char32_t with) {
    auto chars = detail::characters(scalars(phonemes));
    if (!chars.empty()) chars.pop_back();
    std::u32string out;
    for (const auto& c : chars) out += c;
    out.push_back(with);
    return utf8(out);
}

}  // namespace

// Tries the fixed table, then the exact spelling, then the lower-cased one, so a name listed with
// its capital keeps its own reading. The h-aspiré flag is looked up by the lower-cased word
// whichever map answered.
std::optional<Entry> lexiconEntry(const std::string& word, const KokoroAneLexicon& lexicon) {
    const auto& fixed = fixedPronunciations();
    if (const auto it = fixed.find(word); it != fixed.end()) return Entry::unadapted(std::string(it->second));
    const std::string lower = detail::lowercased(word);
    const std::string* found = nullptr;
    if (!lexicon.caseSensitive.empty())
        if (const auto it = lexicon.caseSensitive.find(word); it != lexicon.caseSensitive.end()) found = &it->second;
    if (!found && !lexicon.lower.empty())
        if (const auto it = lexicon.lower.find(lower); it != lexicon.lower.end()) found = &it->second;
    if (!found) return std::nullopt;
    return Entry::lexicon(*found, lexicon.hAspireWords.contains(lower));
}

// Looks only in the two lexicon maps: a word that only the fixed table covers is not known here.
bool isKnownWord(const std::string& word, const KokoroAneLexicon& lexicon) {
    return lexicon.caseSensitive.contains(word) || lexicon.lower.contains(detail::lowercased(word));
}

// Asks the lookup for the whole word first and splits at hyphens and apostrophes only when it has
// no answer. A word with neither separator then gives an empty reading.
WordReading phonemizeWord(const std::string& word, Stress stress, const Lookup& lookup) {
    if (const auto entry = lookup(word)) {
        if (entry->kind == Entry::Kind::lexicon) {
            // A lexicon entry that already has a primary stress mark keeps it where it stands. For
            // any other request the marks are stripped first, so the word does not end up with two
            // sets.
            if (stress == Stress::primary && entry->phonemes.find("ˈ") != std::string::npos)
                return {entry->phonemes, entry->hAspire};
            return {applyStress(stripStress(entry->phonemes), stress), entry->hAspire};
        }
        const bool hAspire = entry->phonemes.starts_with("ʼ");
        return {applyStress(adaptPhonemes(entry->phonemes, word), stress), hAspire};
    }
    if (word.find_first_of("-'") == std::string::npos) return {};
    std::string joined;
    std::size_t start = 0;
    // The last part sets end to word.size(), so start becomes size + 1 and the loop stops. For
    // "a-b" the parts are 0 to 1 and 2 to 3, then start is 4. Doubled or trailing separators give
    // empty parts, which are skipped.
    while (start <= word.size()) {
        const auto end = std::min(word.find_first_of("-'", start), word.size());
        // A part holds no separator, so the recursion goes one level deep, and a part without an
        // answer adds nothing. Parts stay unstressed because the joined word is stressed once,
        // below.
        if (end > start) joined += phonemizeWord(word.substr(start, end - start), Stress::unstressed, lookup).phonemes;
        start = end + 1;
    }
    return {applyStress(joined, stress), false};
}

bool isAcronym(std::string_view token) {
    if (detail::uppercased(token) != token) return false;
    // Text without case, such as digits alone, equals its own upper-case form and is turned away
    // here.
    if (detail::lowercased(token) == token) return false;
    const auto chars = detail::characters(scalars(token));
    if (chars.size() == 1)
        return letterNames().contains(detail::lowercased(token)) && token != "A" && token != "Y";
    // "TGV" has three characters and no vowel, so it is spelled out; "ONU" has vowels and is left
    // to be read as a word.
    if (chars.size() >= 2 && chars.size() <= 5)
        return std::none_of(chars.begin(), chars.end(), [](const std::u32string& c) {
            return c.size() == 1 && acronymVowels.find(c[0]) != std::u32string_view::npos;
        });
    return false;
}

// Expects lower-case input, as the letter table has no capitals. Names are gathered before any
// stress is given, so primary stress falls on the last letter that has a name: "tgv" puts
// secondary on "te" and "ʒe" and primary on "ve".
std::string spellLetters(std::string_view word) {
    std::vector<std::string_view> names;
    for (const auto& c : detail::characters(scalars(word))) {
        const auto it = letterNames().find(utf8(c));
        if (it != letterNames().end()) names.push_back(it->second);
    }
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += applyStress(names[i], i + 1 < names.size() ? Stress::secondary : Stress::primary);
    return out;
}

// Picks the linking consonant from the last letter of the spelling and the last sound of the
// phonemes. The word must be lower-case: "VOUS" would reach the default case and come back
// unchanged.
std::string applyLiaison(std::string_view word, std::string_view phonemes) {
    std::string w(word);
    std::erase(w, '\'');
    if (w.empty()) return std::string(phonemes);
    // Comparing the last scalar compares the last character with a plain letter: a character that
    // carries a mark ends with the mark.
    const auto ws = scalars(w);
    const char32_t c = ws.back();
    const auto ps = scalars(phonemes);
    const auto lastSound = std::find_if_not(ps.rbegin(), ps.rend(), isStressMark);
    // Phonemes that are empty or hold only stress marks have no last sound to read, so they are
    // returned as they are.
    if (lastSound == ps.rend()) return std::string(phonemes);
    const char32_t f = *lastSound;
    const std::string p(phonemes);

    switch (c) {
        case U's':
        case U'x':
        case U'z':
            if (f == U'z' || f == U's') {
                // The final s is voiced instead of a z being added: "sis" becomes "siz".
                if (w == "six" || w == "dix") return replaceLastCharacter(p, U'z');
                if (endsWith(w, "es")) return p + "z";
                return p;
            }
            // The word list has to be asked before the blocking endings, or "vous" would lose its
            // z. A word in neither, such as "les", gains one: "le" becomes "lez".
            if (zLiaisonWords().contains(w)) return p + "z";
            if (matches(zBlockingEndings(), w)) return p;
            return p + "z";
        case U'n':
            // The sounds are compared scalar by scalar, so a nasal vowel shows up as its combining
            // tilde.
            return nasalLiaisonWords().contains(w) && f == U'\u0303' ? p + "n" : p;
        case U't':
        case U'd':
            if (endsWith(w, "ent") && isConsonantPhoneme(f)) return p + "t";
            if (f == U't' || f == U'd') return p;
            if (tLiaisonWords().contains(w)) return p + "t";
            // Catches verb forms missing from the list, such as "chantait", by their ending.
            return matches(tLinkingEndings(), w) ? p + "t" : p;
        case U'f':
            return w == "neuf" && f == U'f' ? replaceLastCharacter(p, U'v') : p;
        case U'p':
            return (w == "trop" || w == "beaucoup") && f != U'p' ? p + "p" : p;
        default:
            return p;
    }
}

}  // namespace vocalith::FrenchPhonology
