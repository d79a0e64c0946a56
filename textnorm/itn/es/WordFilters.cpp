/*
 * Drops "y" by exact comparison, so "Y" and "y," stay; the kept views point into the caller's
 * text, which must outlive them.
 */
#include "textnorm/itn/es/WordFilters.h"

#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::es {

std::vector<std::string_view> collect_es_number_words(std::span<const std::string_view> words) {
    std::vector<std::string_view> kept;
    kept.reserve(words.size());
    for (std::string_view w : words)
        if (w != "y") kept.push_back(w);
    return kept;
}

std::vector<std::string_view> collect_words_filtered(std::string_view text) {
    // The temporary word list lives until the call returns, long enough because the result copies
    // the views out of it.
    return collect_es_number_words(split_whitespace(text));
}

}  // namespace lexwright::itn::es
