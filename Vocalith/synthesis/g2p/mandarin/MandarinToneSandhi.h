#pragma once
// Tone sandhi: the tone changes of spoken Mandarin, rewriting the tones of a syllable list in
// place (bases and erhua flags stay). `MandarinToneSandhi` works on the syllables alone;
// `MandarinToneSandhiPOS` also knows the words and their part-of-speech tags. Pure functions.

#include <cstdint>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace vocalith {

namespace MandarinToneSandhi {

// 一 and 不 before the following tone, then every run of third tones but its last becomes second.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace MandarinToneSandhi

namespace MandarinToneSandhiPOS {

// The syllables of one word: indices lowerBound ..< upperBound.
struct SyllableRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
    bool operator==(const SyllableRange&) const = default;
};

// As the plain rules, except that 不 in A不A keeps its tone, a lone 一 tagged "m" (a numeral) keeps
// its tone, and third tones change inside each word first, then across neighbouring words.
// `words` and `tags` run in parallel. Tones stay unchanged when the counts differ, when two or
// more syllables come with no word, or when a range is reversed or leaves the syllable list.
void apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables, const std::vector<SyllableRange>& words,
           const std::vector<std::string>& tags);

}  // namespace MandarinToneSandhiPOS

}  // namespace vocalith
