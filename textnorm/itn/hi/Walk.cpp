#include "textnorm/itn/hi/Walk.h"

namespace lexwright::itn::hi {

bool is_devanagari_digits(std::string_view word) {
    // Each digit is three bytes, E0 A5 A6 to E0 A5 AF.
    if (word.empty() || word.size() % 3 != 0) return false;
    for (std::size_t k = 0; k < word.size(); k += 3) {
        const auto last = static_cast<unsigned char>(word[k + 2]);
        if (word.compare(k, 2, "\xE0\xA5") != 0 || last < 0xA6 || last > 0xAF) return false;
    }
    return true;
}

}  // namespace lexwright::itn::hi
