/*
 * Builds number words in Indian grouping. number_to_words settles zero and the sign,
 * positive_to_words takes off the scales from the largest down, and count_to_words words how many
 * of a scale there are.
 */
#include "textnorm/tn/hi/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::hi {

static_assert(filled(HUNDRED_WORDS) && filled(DIGITS));

std::string count_to_words(std::uint64_t q) {
    if (q < 100) return std::string(HUNDRED_WORDS[q]);
    const std::uint64_t h = q / 100, r = q % 100;
    // The table ends at 99, so a larger h recurses: 12345 has h = 123 and r = 45, giving "ek sau
    // teis sau paintaalees".
    std::string out = (q < 10000 ? std::string(HUNDRED_WORDS[h]) : count_to_words(h)) + " sau";
    if (r > 0) append_word(out, HUNDRED_WORDS[r]);
    return out;
}

std::string positive_to_words(std::uint64_t m) {
    std::string out;
    for (const auto& [value, word] : SCALES) {
        if (m < value) continue;
        append_word(out, count_to_words(m / value) + " " + std::string(word));
        m %= value;
    }
    // The loop leaves m below 1000, so m / 100 is at most 9.
    if (m > 99) {
        append_word(out, std::string(HUNDRED_WORDS[m / 100]) + " sau");
        m %= 100;
    }
    if (m > 0) append_word(out, HUNDRED_WORDS[m]);
    return out;
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "shunya";
    // The magnitude is unsigned because the lowest 64-bit value has no positive signed
    // counterpart.
    if (n < 0) return "rhin " + positive_to_words(magnitude_of<std::uint64_t>(n));
    return positive_to_words(static_cast<std::uint64_t>(n));
}

std::string spell_digits(std::string_view text) { return spell_digits_with(text, DIGITS); }

}  // namespace lexwright::tn::hi
