// Phoneme classes, stress placement and the adaptation of raw pronunciations (the fixed table, the
// fallback, the sound of an elided word) to the lexicon's conventions.

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "Vocalith/synthesis/g2p/french/FrenchPhonology.h"
#include "Vocalith/synthesis/g2p/french/FrenchText.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::FrenchPhonology {

namespace detail {

// Gives one element per code point, so a nasal vowel such as "ɔ̃" becomes two, the letter and
// U+0303, and the indexes used below count both. moveIndex32 steps over a surrogate pair as a
// whole.
std::u32string scalars(std::string_view text) {
    const auto u = synthesis::fromUtf8(text);
    std::u32string out;
    out.reserve(static_cast<std::size_t>(u.length()));
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

// The inverse of scalars(), which it relies on for valid code points. Example: "ɛ" is U+025B,
// whose top bits give 0xC9 and low six bits 0x9B.
std::string utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

namespace {
// ASCII text maps without ICU: most words and every table key are ASCII.
std::string caseMapped(std::string_view text, bool upper) {
    if (isAscii(text)) {
        std::string out(text);
        const char from = upper ? 'a' : 'A', to = upper ? 'A' : 'a';
        for (char& c : out)
            if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
        return out;
    }
    // The root locale keeps the result independent of the machine's language: under Turkish rules
    // "I" would not lower to "i" and the table keys would be missed.
    auto u = synthesis::fromUtf8(text);
    if (upper)
        u.toUpper(icu::Locale::getRoot());
    else
        u.toLower(icu::Locale::getRoot());
    return synthesis::toUtf8(u);
}
}  // namespace

std::string lowercased(std::string_view text) { return caseMapped(text, false); }
std::string uppercased(std::string_view text) { return caseMapped(text, true); }

// A reduced form of the Unicode cluster rules: only marks and joiners attach to what precedes
// them, and one at the very start stands alone. Each element therefore holds at least one scalar,
// which lets callers read its first without a check.
std::vector<std::u32string> characters(std::u32string_view s) {
    std::vector<std::u32string> out;
    for (char32_t c : s) {
        const auto gcb = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool extends = gcb == U_GCB_EXTEND || gcb == U_GCB_SPACING_MARK || gcb == U_GCB_ZWJ;
        if (extends && !out.empty())
            out.back().push_back(c);
        else
            out.emplace_back(1, c);
    }
    return out;
}

bool isStressMark(char32_t c) { return c == U'ˈ' || c == U'ˌ'; }
bool isVowelPhoneme(char32_t c) { return std::u32string_view(U"aeiouyøœɛɔɑəɜ").find(c) != std::u32string_view::npos; }
// The g here is U+0261, not the ASCII letter, and "ɥ" is in neither class; adaptPhonemes rewrites
// both before it asks. "w" and "j" count as consonants here, though startsWithVowelSound accepts
// them as an onset.
bool isConsonantPhoneme(char32_t c) {
    return std::u32string_view(U"bdfɡklmnpstvzʃʒʁjwɲŋ").find(c) != std::u32string_view::npos;
}
bool isLiquidGlidePhoneme(char32_t c) { return c == U'ʁ' || c == U'l' || c == U'j'; }

}  // namespace detail

using detail::isStressMark;
using detail::scalars;
using detail::utf8;

namespace {

constexpr char32_t primaryMark = U'ˈ';
constexpr char32_t secondaryMark = U'ˌ';
// Follows its vowel as a separate scalar, so code that changes a vowel must look one ahead to
// leave nasal ones alone.
constexpr char32_t tilde = U'\u0303';

constexpr auto isVowel = detail::isVowelPhoneme;
constexpr auto isConsonant = detail::isConsonantPhoneme;
constexpr auto isLiquidGlide = detail::isLiquidGlidePhoneme;

using synthesis::Pattern;

// Compiled once, shared by every thread (each search makes its own matcher).
struct AdaptPatterns {
    Pattern bBeforeTsc{"b[tsc]"};
    Pattern pBeforeTsk{"p(?=[tsk])"};
    Pattern eDouble{"e(ll|ss|tt|nn|mm|rr)"};
    Pattern oDouble{"o(mm|nn|pp|ll|tt|rr|ff|cc)"};
    Pattern palatalInside{"ɲ(?!$)"};
    // Only the final "ɲ" is left when this runs, and it changes only after a, e or ɛ.
    Pattern palatalFinal{"(?<=[aeɛ])ɲ$"};
    Pattern clusterGlide{"(?<=[bdfɡkpstv][lʁ])ij(?=[aeiouyøœɛɔɑə])"};
    // No other vowel letter may follow the ô or û, apart from a last "e" or "es": "côte" matches,
    // "hôtel" does not because of its "l" after the "e".
    Pattern longVowel{"[ôû][^aeiouyéèêàâîôû]*e?s?$"};
};

const AdaptPatterns& patterns() {
    static const AdaptPatterns p;
    return p;
}

bool found(const Pattern& pattern, const icu::UnicodeString& text) {
    return synthesis::findFirst(pattern, text).has_value();
}

std::vector<std::string> groupOneTexts(const Pattern& pattern, const icu::UnicodeString& text) {
    std::vector<std::string> out;
    for (const auto& m : synthesis::findAll(pattern, text))
        if (m.groups.size() > 1 && m.groups[1].first >= 0) out.push_back(m.groupUtf8(text, 1));
    return out;
}

std::u32string replaceAll(const Pattern& pattern, const std::u32string& text, const char* with) {
    const auto u = synthesis::fromUtf8(utf8(text));
    const auto replacement = icu::UnicodeString::fromUTF8(with);
    const auto out = synthesis::replaceMatches(
        pattern, u, [&](const icu::UnicodeString&, const synthesis::Match&) { return replacement; });
    return scalars(synthesis::toUtf8(out));
}

bool isAnyOf(const std::u32string& character, std::u32string_view letters) {
    return character.size() == 1 && letters.find(character[0]) != std::u32string_view::npos;
}

}  // namespace

std::string stripStress(std::string_view phonemes) {
    std::u32string out = scalars(phonemes);
    std::erase_if(out, isStressMark);
    return utf8(out);
}

// Example: in "tablə" the last vowel is the schwa at 4, so the second walk returns the "a" at 1;
// in "lə" nothing precedes it and the schwa itself, 1, is returned. The schwa need not be the last
// scalar, only the last vowel.
int stressIndex(const std::u32string& s) {
    int last = -1;
    for (int i = static_cast<int>(s.size()) - 1; i >= 0; --i)
        if (isVowel(s[static_cast<std::size_t>(i)])) {
            last = i;
            break;
        }
    if (last < 0 || s[static_cast<std::size_t>(last)] != U'ə') return last;
    for (int i = last - 1; i >= 0; --i)
        if (isVowel(s[static_cast<std::size_t>(i)])) return i;
    return last;
}

// The mark goes directly before the vowel, not before its syllable: "bɔ̃ʒuʁ" has its stress index
// at 4 and becomes "bɔ̃ʒˈuʁ". Marks already present stay, and a text without a vowel comes back
// unchanged.
std::string applyStress(std::string_view phonemes, Stress stress) {
    if (stress == Stress::unstressed) return std::string(phonemes);
    auto s = scalars(phonemes);
    const int k = stressIndex(s);
    if (k < 0) return std::string(phonemes);
    s.insert(s.begin() + k, stress == Stress::primary ? primaryMark : secondaryMark);
    return utf8(s);
}

// Decides whether the word before may link to this one. Leading stress marks are skipped; an empty
// text answers false, so nothing links to a word without sound.
bool startsWithVowelSound(std::string_view phonemes) {
    for (char32_t c : scalars(phonemes)) {
        if (isStressMark(c)) continue;
        return isVowel(c) || c == U'w' || c == U'j';
    }
    return false;
}

std::vector<std::string> captureGroups(std::string_view text, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(synthesis::fromUtf8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return {};
    const auto subject = synthesis::fromUtf8(text);  // the matcher keeps a reference to it
    std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(subject, status));
    if (U_FAILURE(status)) return {};
    std::vector<std::string> out;
    if (m->groupCount() < 1) return out;
    while (m->find(status) && U_SUCCESS(status)) {
        if (m->start(1, status) < 0) continue;
        out.push_back(synthesis::toUtf8(m->group(1, status)));
    }
    return out;
}

// The steps run in order on P, each seeing what the earlier ones changed, while the spelling only
// supplies conditions. With an empty spelling steps 2, 3, 4 and 8 do nothing, so the elided
// "pɥisk" only has its symbol changed, to "pyisk".
std::string adaptPhonemes(std::string_view phonemes, std::string_view spelling) {
    const auto& re = patterns();
    const auto W = synthesis::fromUtf8(spelling);

    // 1. Symbols.
    std::u32string P;
    // Has to come first: the vowel and consonant tests of the later steps know "ɡ" and "y" but not
    // the two symbols replaced here.
    for (char32_t c : scalars(phonemes)) {
        if (c == U'g')
            P.push_back(U'ɡ');
        else if (c == U'ɥ')
            P.push_back(U'y');
        else if (c != U'ʼ' && c != U'‿')
            P.push_back(c);
    }

    // 2. A written b before t, s or c voices the first p before t, s or k.
    if (spelling.find('b') != std::string_view::npos && found(re.bBeforeTsc, W)) {
        const auto u = synthesis::fromUtf8(utf8(P));
        if (const auto m = synthesis::findFirst(re.pBeforeTsk, u)) {
            auto changed = u;
            // The lookahead leaves the following consonant out of the match, so only the p is
            // overwritten: "absent" as "apsɑ̃" becomes "absɑ̃".
            changed.replace(m->start, m->end - m->start, icu::UnicodeString(static_cast<UChar32>(U'b')));
            P = scalars(synthesis::toUtf8(changed));
        }
    }

    // 3. A schwa in a first syllable spelled consonant + e ("petit").
    const auto L = detail::characters(scalars(spelling));
    // Traced for "petit" with "pti": the second letter is "e", "t" differs from the "i" after it,
    // and both first phonemes are consonants with no liquid or glide second, giving "pəti". The
    // size test before L[3] keeps three-letter words in range.
    if (P.size() >= 2 && L.size() >= 3 && L[1] == U"e" && !isAnyOf(L[0], U"aeiouy") &&
        !isAnyOf(L[2], U"aeiouysxz") && (L.size() == 3 || L[2] != L[3]) && isConsonant(P[0]) &&
        isConsonant(P[1]) && !isLiquidGlide(P[1]))
        P.insert(P.begin() + 1, U'ə');

    // 4. An open e before a written double consonant ("belle").
    // Replacing an "e" never makes a new pair, so each pair's search goes on from its last find:
    // a long spelling full of pairs stays linear.
    if (spelling.find('e') != std::string_view::npos) {
        std::u32string pairs;
        // Runs parallel to `pairs`: from[k] is where the next search for "e" plus pairs[k] begins,
        // or npos once that search has failed.
        std::vector<std::size_t> from;
        for (const auto& g : groupOneTexts(re.eDouble, W)) {
            // The doubled letter serves as its own phoneme except "rr", which sounds "ʁ". For
            // "belle" the "ll" finds "el" at 1 in "bel" and makes it "bɛl".
            const char32_t c = g == "rr" ? U'ʁ' : static_cast<char32_t>(g[0]);
            auto k = pairs.find(c);
            if (k == std::u32string::npos) {
                k = pairs.size();
                pairs.push_back(c);
                from.push_back(0);
            }
            if (from[k] == std::u32string::npos) continue;
            const auto at = P.find(std::u32string{U'e', c}, from[k]);
            if (at != std::u32string::npos) P[at] = U'ɛ';
            // npos is stored as it is, since adding one would wrap to 0 and start the search
            // again.
            from[k] = at == std::u32string::npos ? at : at + 1;
        }
    }

    // 5. Vowel height by the position of the stress.
    {
        // Taken after step 3, which may have shifted the vowels. It stays valid through the loop,
        // because one vowel is only swapped for another there.
        const int k = stressIndex(P);
        const bool keepOpen = spelling.find('o') != std::string_view::npos && found(re.oDouble, W);
        const bool spellingHasOe = spelling.find("œ") != std::string_view::npos;
        for (std::size_t i = 0; i < P.size(); ++i) {
            const bool hasNext = i + 1 < P.size();
            const char32_t next = hasNext ? P[i + 1] : 0;
            const int pos = static_cast<int>(i);
            if (P[i] == U'œ') {
                if (hasNext && next == tilde) continue;
                if (pos < k)
                    P[i] = U'ø';
                else if (hasNext && std::u32string_view(U"vptb").find(next) != std::u32string_view::npos &&
                         !spellingHasOe)
                    P[i] = U'ø';
            } else if (P[i] == U'ɔ') {
                if ((hasNext && next == tilde) || pos >= k) continue;
                // Two consonants close the syllable unless the second is ʁ, l or j, which joins
                // the next one. So "pɔʁtɑ̃" keeps its "ɔ", while "mɔdɛl" becomes "modɛl".
                const bool closed =
                    i + 2 < P.size() && isConsonant(next) && isConsonant(P[i + 2]) && !isLiquidGlide(P[i + 2]);
                if (!closed && !keepOpen) P[i] = U'o';
            }
        }
    }

    // 6. A schwa between consonants with vowels around them drops ("samedi").
    // Walked in one pass: `kept` is the sequence before position i, P[j] the scalar at i. After a
    // removal the walk goes on past the scalar that moved into place, which is kept unexamined.
    if (P.size() >= 5) {
        // The first two scalars are copied unexamined because the test looks two back; the loop
        // stops while two are still ahead for the same reason.
        std::u32string kept(P.begin(), P.begin() + 2);
        std::size_t j = 2;
        while (j + 2 < P.size()) {
            const std::size_t i = kept.size();
            // In "samədi" the schwa stands between "am" and "di", so it drops and leaves "samdi".
            // In "paʁtənɛʁ" the scalar two back is "ʁ", not a vowel, and the schwa stays, which
            // avoids three consonants in a row. A nasal vowel's tilde in that place keeps it too.
            if (P[j] == U'ə' && isConsonant(kept[i - 1]) && isConsonant(P[j + 1]) && isVowel(kept[i - 2]) &&
                isVowel(P[j + 2])) {
                kept.push_back(P[j + 1]);
                j += 2;
            } else {
                kept.push_back(P[j]);
                j += 1;
            }
        }
        kept.append(P, j, std::u32string::npos);
        P = std::move(kept);
    }

    // 7. Palatal nasal and glide.
    if (P.find(U'ɲ') != std::u32string::npos) {
        // Example: "ɛspaɲɔl" gives "ɛspanjɔl" here and "mɔ̃taɲ" gives "mɔ̃tanj" on the next line,
        // while the end of "siɲ" is left.
        P = replaceAll(re.palatalInside, P, "nj");
        P = replaceAll(re.palatalFinal, P, "nj");
    }
    // Applies only after a consonant plus l or ʁ and before a vowel: "uvʁije" becomes "uvʁie".
    if (P.find(U"ij") != std::u32string::npos) P = replaceAll(re.clusterGlide, P, "i");

    // 8. Long ô and û ("côte").
    if ((spelling.find("ô") != std::string_view::npos || spelling.find("û") != std::string_view::npos) &&
        found(re.longVowel, W)) {
        // Computed again, as steps 6 and 7 may have changed the length. "kot" for "côte" becomes
        // "koːt"; in "goût" the stressed vowel is "u", so nothing is added.
        const int k = stressIndex(P);
        if (k >= 0 && (P[static_cast<std::size_t>(k)] == U'o' || P[static_cast<std::size_t>(k)] == U'y'))
            P.insert(P.begin() + k + 1, U'ː');
    }
    return utf8(P);
}

}  // namespace vocalith::FrenchPhonology
