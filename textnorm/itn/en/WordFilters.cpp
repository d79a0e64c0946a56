/*
 * Splits the text at whitespace, then drops the two filler words in place, which keeps the others
 * in order.
 */
#include "textnorm/itn/en/WordFilters.h"

#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::en {

std::vector<std::string_view> words_without_and(std::string_view text) {
    std::vector<std::string_view> words = split_whitespace(text);
    std::erase_if(words, [](std::string_view w) { return w == "and" || w == "a"; });
    return words;
}

}  // namespace lexwright::itn::en
