/*
 * Looks up each word by itself, so a skipped word does not end the scan; with no match the vector
 * is empty.
 */
#include "textnorm/itn/hi/WordFilters.h"

#include "textnorm/itn/hi/Cardinal.h"

namespace lexwright::itn::hi {

std::vector<std::int64_t> single_digit_values(std::span<const std::string_view> words) {
    std::vector<std::int64_t> values;
    for (std::string_view w : words)
        if (const auto v = cardinal::word_to_value(w); v && *v < 10) values.push_back(*v);
    return values;
}

}  // namespace lexwright::itn::hi
