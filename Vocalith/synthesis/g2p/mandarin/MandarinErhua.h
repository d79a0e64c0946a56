#pragma once
// Erhua: whether a word's final "儿" is an r-colouring of the syllable before it (哪儿) or a
// syllable of its own (女儿), and folding such suffixes into the syllable before them. Pure
// functions over constant word lists: any thread may call them at any time.

#include <span>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace vocalith::MandarinErhua {

// Whether the final "儿" (or "兒") of `word` is a suffix. Both arguments are characters (grapheme
// clusters, UTF-8); `preceding` are the characters before the word in the same run, possibly none.
bool isSuffix(std::span<const std::string> word, std::span<const std::string> preceding);

// Removes every suffix "er" that follows a syllable other than "er" and marks that syllable with
// `erhua`; everything else stays as it is.
void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace vocalith::MandarinErhua
