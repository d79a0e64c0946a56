#pragma once
// Lists of nouns a count stands before, as written in lower case.

#include <span>
#include <string>
#include <string_view>

namespace lexwright::tn {

// Whether `word` is in `nouns`, its first letter in either case ("Personas", "Años", "Équipes").
inline bool is_listed_noun(std::span<const std::string_view> nouns, std::string_view word) {
    std::string lower(word);
    if (!lower.empty() && lower[0] >= 'A' && lower[0] <= 'Z') lower[0] = static_cast<char>(lower[0] + 32);
    // A Latin-1 capital (C3 80 to C3 9E) to its small letter.
    if (lower.size() >= 2 && static_cast<unsigned char>(lower[0]) == 0xC3 &&
        (static_cast<unsigned char>(lower[1]) & 0xE0) == 0x80) {
        lower[1] = static_cast<char>(static_cast<unsigned char>(lower[1]) | 0x20);
    }
    for (std::string_view n : nouns)
        if (n == lower) return true;
    return false;
}

}  // namespace lexwright::tn
