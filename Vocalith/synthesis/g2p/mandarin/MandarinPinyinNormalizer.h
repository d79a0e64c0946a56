#pragma once
// Mandarin syllables as the front end carries them: the toneless pinyin letters and a tone, made
// from tone-marked pinyin (the dictionaries' form, zhōng) or digit-form pinyin (a lexicon's form,
// zhong1). Pure functions over a constant table: any thread may call them at any time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vocalith::MandarinPinyinNormalizer {

struct Syllable {
    Syllable(std::string base, int tone, bool erhua, bool isErhuaSuffix)
        : base(std::move(base)), tone(tone), erhua(erhua), isErhuaSuffix(isErhuaSuffix) {}

    std::string base;  // the letters without tone marks, "ü" written "v"
    int tone;          // 1 to 4, 5 the neutral tone
    bool erhua;        // carries the r-colouring of an "er" merged into it
    bool isErhuaSuffix;  // an "er" to be merged into the syllable before it

    bool operator==(const Syllable&) const = default;
};

// One tone-marked syllable. Every character (grapheme cluster, compared under canonical
// equivalence) that carries a tone mark or is "ü" is replaced by its base letter; everything else
// passes through as written. The last tone mark gives the tone; none gives 5. Never fails.
Syllable normalize(std::string_view pinyin);

// Letters followed by one tone digit 1 to 5 ("Zhong1", "nü3"); the letters are lower-cased and
// must then be a to z or "ü" (written "v"). None for anything else.
std::optional<Syllable> parseDigitForm(std::string_view text);

}  // namespace vocalith::MandarinPinyinNormalizer
