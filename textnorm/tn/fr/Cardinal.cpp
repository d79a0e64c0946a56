/*
 * Reads a French cardinal by trying a small fraction, a digit run led by zero, a count before a
 * feminine noun and then a plain number. The first reading that fits decides the words.
 */
#include "textnorm/tn/fr/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::cardinal {

namespace {

std::optional<std::string> plain(std::string_view text) {
    return read_cardinal(text, "moins", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    // Tested before the plain reading so that the leading zero is spoken: "0612" gives "zero six,
    // douze".
    if (const auto token = trim_whitespace(text); is_zero_led_digit_run(token)) return digit_pairs(token);
    // A count before a feminine noun the tables know: "une personne", "vingt et une heures".
    const std::size_t blank = text.find_last_of(' ');
    if (blank != std::string_view::npos && blank + 1 < text.size() && is_feminine_noun(text.substr(blank + 1))) {
        const std::string_view head = trim_whitespace(text.substr(0, blank));
        // Once the noun is known to be feminine, a head that is no count ends the parse; the plain
        // reading is not tried.
        if (!is_count_digits(head)) return std::nullopt;
        auto count = plain(head);
        if (!count) return std::nullopt;
        // The tail is appended from the blank on, so the noun keeps its spelling: "21 heures"
        // gives "vingt et une heures".
        return feminine_before_noun(std::move(*count)).append(text.substr(blank));
    }
    return plain(text);
}

}  // namespace lexwright::tn::fr::cardinal
