#pragma once
// Filters over the words of a spoken English number.

#include <string_view>
#include <vector>

namespace lexwright::itn::en {

// The words of the text without each word that is exactly "and" or "a" (case-sensitive), so
// "one hundred and five" and "a thousand" read as numbers. The words are views into the text.
std::vector<std::string_view> words_without_and(std::string_view text);

}  // namespace lexwright::itn::en
