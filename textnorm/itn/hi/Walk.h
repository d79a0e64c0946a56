#pragma once
// The walk that the Hindi rewriting passes share: the words of a text from left to right; at each
// position the pass appends one written piece and moves past the words it read, or the word is
// copied as it stood. The pieces come back joined by single blanks.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi {

// `step(i, out)` appends its piece to `out` (with append_word) and gives the position after the
// words it read, or gives nothing and appends nothing. A text without words comes back as it was.
template <class Step>
std::string walk_words(std::string_view text, std::span<const std::string_view> words, Step step) {
    if (words.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < words.size();) {
        if (const std::optional<std::size_t> next = step(i, out))
            i = *next;
        else
            append_word(out, words[i++]);
    }
    return out;
}

// A word made only of the Devanagari digits "०" to "९".
bool is_devanagari_digits(std::string_view word);

}  // namespace lexwright::itn::hi
