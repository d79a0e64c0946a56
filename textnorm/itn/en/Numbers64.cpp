/*
 * Reads number words with cardinal::words_to_number and narrows the result; words_to_digits goes
 * through words_to_int64, so both refuse the same texts, unreadable or too large.
 */
#include "textnorm/itn/en/Numbers64.h"

#include "textnorm/itn/en/Cardinal.h"

namespace lexwright::itn::en {

std::optional<std::int64_t> words_to_int64(std::string_view text) {
    const auto value = cardinal::words_to_number(text);
    if (!value) return std::nullopt;
    return to_int64(*value);
}

std::optional<std::string> words_to_digits(std::string_view text) {
    const auto value = words_to_int64(text);
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

}  // namespace lexwright::itn::en
