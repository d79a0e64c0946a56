/*
 * Matches names of several words and reads decimal amounts in a text already split into words.
 * amount_end bounds how far an amount can reach, and point_amount reads a range around the decimal
 * word, taking the value before the point from NumberRuns.
 */
#include "textnorm/itn/hi/Amounts.h"

#include <algorithm>

#include "textnorm/itn/hi/Cardinal.h"

namespace lexwright::itn::hi {

std::size_t form_at(std::span<const std::string_view> words, std::size_t at, std::string_view form) {
    std::size_t count = 0;
    while (true) {
        const std::size_t blank = form.find(' ');
        const std::string_view word = form.substr(0, blank);
        // A mismatch or the end of the text gives 0 even after some words have matched, so a
        // partial name does not count.
        if (at + count >= words.size() || words[at + count] != word) return 0;
        ++count;
        if (blank == std::string_view::npos) return count;
        form.remove_prefix(blank + 1);
    }
}

std::size_t amount_end(const NumberRuns& runs, std::span<const std::string_view> words, std::size_t k, std::size_t limit) {
    const std::size_t last = std::min(words.size(), k + limit);
    while (k < last && (runs.is_number(k) || words[k] == kPointWord)) ++k;
    return k;
}

PointAmount point_amount(const NumberRuns& runs, std::span<const std::string_view> words, std::size_t begin,
                         std::size_t point, std::size_t end) {
    // The digits of the point are spoken one word each, and at least one of them: "पाँच दशमलव"
    // before a currency is no amount.
    if (point == begin || runs.number_end(begin) < point) return {};
    const auto v = runs.read(begin, point);
    if (!v) return {std::nullopt, true};
    if (point + 1 == end) return {};
    std::string digits;
    for (std::size_t k = point + 1; k < end; ++k) {
        const auto d = cardinal::word_to_value(words[k]);
        // Each word gives one digit, so zeros keep their place: "दो दशमलव शून्य पाँच" gives
        // "२.०५". A word like "दस", 10, refuses the amount.
        if (!d || *d >= 10) return {};
        digits += cardinal::to_devanagari_digit(static_cast<int>(*d));
    }
    return {cardinal::to_devanagari(*v) + "." + digits, false};
}

}  // namespace lexwright::itn::hi
