#pragma once
// Syllables in test failures as "zhong1", with "+r" for erhua and "(suffix)" for a suffix.

#include <ostream>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace vocalith::MandarinPinyinNormalizer {

inline void PrintTo(const Syllable& s, std::ostream* os) {
    *os << s.base << s.tone << (s.erhua ? "+r" : "") << (s.isErhuaSuffix ? "(suffix)" : "");
}

}  // namespace vocalith::MandarinPinyinNormalizer
