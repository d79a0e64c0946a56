#pragma once
// Filters over the words of a spoken Spanish number: the conjunction "y" carries no value.

#include <span>
#include <string_view>
#include <vector>

namespace lexwright::itn::es {

// The words without each word that is exactly "y".
std::vector<std::string_view> collect_es_number_words(std::span<const std::string_view> words);

// The words of the text (views into it) without each word that is exactly "y".
std::vector<std::string_view> collect_words_filtered(std::string_view text);

}  // namespace lexwright::itn::es
