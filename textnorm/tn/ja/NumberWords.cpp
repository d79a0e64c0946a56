/*
 * Builds romanised Japanese numbers from groups of four digits. number_to_words deals with zero
 * and the sign, positive_to_words splits the rest into groups, and group_to_words speaks one
 * group. The last two return empty text for 0, so zero has to be caught before them.
 */
#include "textnorm/tn/ja/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::ja {

static_assert(filled(DIGITS_JA));

namespace {

constexpr std::uint64_t kOku = 100000000ULL;
constexpr std::uint64_t kManOku = 1000000000000ULL;
// From 10^16 on, the count of "man oku" would need five digits, more than one group can speak.
constexpr std::uint64_t kNoWords = 10000000000000000ULL;

}  // namespace

// Digits above the thousands are dropped without notice, so g must stay below 10000. The separate
// branches hold the sound changes: 3817 is "sanzen happyaku juu nana".
std::string group_to_words(std::uint32_t g) {
    std::string out;
    const std::uint32_t d = g / 1000 % 10, h = g % 1000 / 100, r = g % 100, u = r % 10;
    if (d == 1) append_word(out, "sen");
    else if (d == 3) append_word(out, "sanzen");
    else if (d == 8) append_word(out, "hassen");
    else if (d != 0) append_word(out, std::string(DIGITS_JA[d]) + " sen");
    if (h == 1) append_word(out, "hyaku");
    else if (h == 3) append_word(out, "sanbyaku");
    else if (h == 6) append_word(out, "roppyaku");
    else if (h == 8) append_word(out, "happyaku");
    else if (h != 0) append_word(out, std::string(DIGITS_JA[h]) + " hyaku");
    if (r >= 10 && r <= 19) append_word(out, "juu");
    else if (r >= 20) append_word(out, std::string(DIGITS_JA[r / 10]) + " juu");
    if (u != 0) append_word(out, DIGITS_JA[u]);
    return out;
}

std::string positive_to_words(std::uint64_t n) {
    if (n >= kNoWords) return spell_digits(std::to_string(n));
    std::string out;
    if (n >= kOku) {
        std::uint64_t k = n / kOku;
        std::string oku;
        if (n >= kManOku) {
            append_word(oku, group_to_words(static_cast<std::uint32_t>(n / kManOku)) + " man");
            // The upper digits were just spoken with "man", so only the lower four of the oku
            // count remain. For 5000000000000 the count is 50000, which leaves 0 here and gives
            // "go man oku".
            k %= 10000;
        }
        if (k != 0) append_word(oku, group_to_words(static_cast<std::uint32_t>(k)));
        append_word(out, oku + " oku");
        n %= kOku;
    }
    if (n >= 10000) {
        append_word(out, group_to_words(static_cast<std::uint32_t>(n / 10000)) + " man");
        n %= 10000;
    }
    if (n != 0) append_word(out, group_to_words(static_cast<std::uint32_t>(n)));
    return out;
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "zero";
    // The magnitude is unsigned because that of INT64_MIN does not fit a signed 64-bit value.
    if (n < 0) return "mainasu " + positive_to_words(magnitude_of<std::uint64_t>(n));
    return positive_to_words(static_cast<std::uint64_t>(n));
}

std::string spell_digits(std::string_view text) { return spell_digits_with(text, DIGITS_JA); }

std::vector<std::string_view> digit_words(std::string_view text) { return digit_words_with(text, DIGITS_JA); }

}  // namespace lexwright::tn::ja
