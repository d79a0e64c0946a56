#pragma once
// English text made ready for the LuxTTS grapheme-to-phoneme conversion: titles and short forms
// written out, numbers, amounts, fractions, percentages and ordinals spoken as words; and the
// character classes the conversion tests words and phonemes against. Pure functions; the patterns
// are compiled once per process and then only read.

#include <unicode/regex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith {

class LuxTtsEnglishNormalizer {
public:
    struct Abbreviation {
        std::string word;         // lower case; matched as a whole word in any case ("co" and "ms" only as "Co.", "Ms.")
        std::string replacement;  // where the words around it do not decide otherwise
        bool title;               // read before a name: its stop never ends a sentence there
    };

    static const std::vector<Abbreviation>& abbreviations();
    // Abbreviations written out by what stands around them ("Dr. Jones" is a doctor, "Elm Dr." a
    // drive, "5 ft" feet), dotted letters ("p.m.", "U.S.") as one capital word the conversion
    // spells, or what they stand for ("e.g."); an abbreviation's stop stays only where it ends the
    // sentence: at the end of the text, or before a capitalised word unless it is a title.
    static std::string expandAbbreviations(std::string_view text);

    // Compatibility forms folded to ASCII letters and digits, abbreviations written out, then
    // symbols and shapes of numbers (telephone numbers, dates, times, decades...), separators,
    // pounds, dollars, fractions, decimals, percentages, ordinals and every other digit run, in
    // that order. Never fails.
    static std::string normalize(std::string_view text);

    static std::string spellCardinal(std::int64_t n);
    static std::string spellOrdinal(std::string_view cardinalWords);
    static std::string spellNumberOrYear(std::int64_t n);
    static std::string spellFraction(std::int64_t numerator, std::int64_t denominator);
    static std::string spellDollars(std::string_view amount);

    // Whether the first code point of every character (grapheme cluster) is Alphabetic; true
    // for empty text.
    static bool isAllLetters(std::string_view text);

    static constexpr std::u32string_view sentencePunctuation = U",.!?;:";
    static constexpr std::u32string_view vowelPhonemes = U"aeiou\u00E6\u0251\u0250\u0254\u0259\u025B\u025C\u026A\u028A\u028C\u0289\u0252\u025A\u1D7B";
    static constexpr std::u32string_view stressMarks = U"\u02C8\u02CC";
    static constexpr std::u32string_view voicelessConsonants = U"ptkf\u03B8s\u0283";
    static constexpr std::u32string_view sibilants = U"sz\u0283\u0292";

    static bool contains(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }
};

}  // namespace vocalith
