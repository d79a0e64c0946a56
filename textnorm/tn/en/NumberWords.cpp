/*
 * Builds lower-case English words for integers and digit strings. The two cardinal functions walk
 * SCALES from the largest down, divide off each scale, give the quotient to append_group and carry
 * the remainder on, so 1234 becomes one thousand and a rest of 234. They differ in range and in
 * the "and" of the last group. Digit spelling skips this arithmetic and names each digit in turn.
 */
#include "textnorm/tn/en/NumberWords.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::en {

namespace {

constexpr uint128 kQuintillion = 1000000000000000000ULL;
// The largest quintillion count with words is 1999 ("nineteen hundred quintillion").
constexpr uint128 kNoReadingFrom = kQuintillion * 2000;

// value must not exceed 1999: value / 100 is then at most 19, the last index of ONES. Zero appends
// nothing.
void append_group(std::string& out, std::uint32_t value) {
    if (value > 99) {
        append_word(out, ONES[value / 100]);
        append_word(out, "hundred");
    }
    const std::uint32_t r = value % 100;
    if (r >= 20) {
        // TENS starts at twenty, hence the shift: 45 takes index 4 - 2 = 2, "forty".
        append_word(out, TENS[r / 10 - 2]);
        if (r % 10 != 0) append_word(out, ONES[r % 10]);
    } else if (r > 0) {
        append_word(out, ONES[r]);
    }
}

}  // namespace

std::vector<std::string_view> digit_words(std::string_view text) {
    std::vector<std::string_view> words;
    for (char c : text)
        if (is_ascii_digit(c)) words.push_back(ONES[static_cast<std::size_t>(c - '0')]);
    return words;
}

std::string spell_digits(std::string_view text) {
    std::string out;
    append_spelled_digits(out, text);
    return out;
}

void append_spelled_digits(std::string& out, std::string_view text) {
    static constexpr auto kDigits = first_ten_words(ONES);
    append_digit_words(out, text, kDigits);
}

std::string group_to_words(std::uint32_t value) {
    std::string out;
    if (value <= 1999) append_group(out, value);
    return out;
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "zero";
    // -(n + 1) + 1 reaches the magnitude of INT64_MIN without overflow.
    std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
    std::string out = n < 0 ? "minus" : "";
    for (const auto& [value, word] : SCALES) {
        if (value > m) continue;
        append_group(out, static_cast<std::uint32_t>(m / value));
        append_word(out, word);
        m %= value;
    }
    if (m > 0) append_group(out, static_cast<std::uint32_t>(m));
    return out;
}

std::optional<std::string> number_to_words_and(uint128 v) {
    if (v == 0) return "zero";
    // From this value on the quintillion count would reach 2000 and append_group would read past
    // the end of ONES.
    if (v >= kNoReadingFrom) return std::nullopt;
    std::string out;
    for (const auto& [value, word] : SCALES) {
        if (value > v) continue;
        append_group(out, static_cast<std::uint32_t>(v / value));
        append_word(out, word);
        v %= value;
    }
    const auto r = static_cast<std::uint32_t>(v);
    // A last group below 100 gets no "and": 1005 is "one thousand five", while 1234 ends in "two
    // hundred and thirty four".
    if (r >= 1 && r <= 99) {
        append_group(out, r);
    } else if (r >= 100) {
        append_word(out, ONES[r / 100]);
        append_word(out, "hundred");
        if (r % 100 != 0) {
            append_word(out, "and");
            append_group(out, r % 100);
        }
    }
    return out;
}

}  // namespace lexwright::tn::en
