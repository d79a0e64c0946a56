/*
 * Reads Spanish whole numbers, small fractions and counts before a known noun. The parse function
 * tries the narrow readings first and ends with the plain cardinal, which has no gender to agree
 * with.
 */
#include "textnorm/tn/es/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::cardinal {

namespace {

std::optional<std::string> plain(std::string_view text) {
    return read_cardinal(text, "menos", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    // A run such as "007" is spelled "cero cero siete"; as a cardinal it would lose its zeros.
    if (const auto token = trim_whitespace(text); is_zero_led_digit_run(token)) return spell_digits(token);
    // A count before a noun the tables know takes the noun's gender: "veintiun anos", "una casa".
    const std::size_t blank = text.find_last_of(' ');
    // For "21 casas" the head "21" becomes "veintiuno", then "veintiuna casas". In "12 345" the
    // last piece is no listed noun, so the whole text goes on to the plain reading.
    if (blank != std::string_view::npos && blank + 1 < text.size()) {
        const std::string_view noun = text.substr(blank + 1);
        if (const auto feminine = noun_is_feminine(noun)) {
            const std::string_view head = trim_whitespace(text.substr(0, blank));
            if (!is_count_digits(head)) return std::nullopt;
            auto count = plain(head);
            if (!count) return std::nullopt;
            return before_noun(std::move(*count), *feminine).append(" ").append(noun);
        }
    }
    return plain(text);
}

}  // namespace lexwright::tn::es::cardinal
