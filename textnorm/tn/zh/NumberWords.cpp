#include "textnorm/tn/zh/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::zh {

static_assert(filled(DIGITS_ZH));

namespace {

std::string digit(std::uint32_t d) { return std::string(DIGITS_ZH[d % 10]); }

// The tens and units after "qian", "bai" or "ling": the tens always carry their digit.
void tens_with_digit(std::vector<std::string>& pieces, std::uint32_t r) {
    pieces.push_back(digit(r / 10) + " shi");
    if (r % 10 != 0) pieces.push_back(digit(r % 10));
}

}  // namespace

std::vector<std::string_view> digit_words(std::string_view text) {
    return digit_words_with(text, DIGITS_ZH);
}

std::string spell_digits(std::string_view text) { return join_words(digit_words(text)); }

std::string group_to_words(std::uint32_t v) {
    v %= 10000;
    const std::uint32_t t = v / 1000, h = v % 1000 / 100, r = v % 100, u = v % 10;
    std::vector<std::string> pieces;
    if (v >= 1000) {
        pieces.push_back(digit(t) + " qian");
        if (v % 1000 < 100) {
            if (r < 10 && u == 0) return join_words(pieces);
            pieces.push_back("ling");
            if (r < 10) pieces.push_back(digit(u));
            else tens_with_digit(pieces, r);
            return join_words(pieces);
        }
    }
    if (v % 1000 >= 100) {
        pieces.push_back(digit(h) + " bai");
        if (r < 10) {
            if (u != 0) {
                pieces.push_back("ling");
                pieces.push_back(digit(u));
            }
        } else {
            tens_with_digit(pieces, r);
        }
        return join_words(pieces);
    }
    if (r >= 10 && r <= 19) {
        pieces.push_back("shi");
        if (u != 0) pieces.push_back(digit(u));
    } else if (r >= 20) {
        tens_with_digit(pieces, r);
    } else if (u != 0) {
        pieces.push_back(digit(u));
    }
    return join_words(pieces);
}

std::string unsigned_to_words(std::uint64_t m) {
    std::vector<std::string> pieces;
    for (const auto& [value, word] : SCALES) {
        if (m < value) continue;
        const std::uint64_t q = m / value;
        pieces.push_back(group_to_words(static_cast<std::uint32_t>(q)) + " " + std::string(word));
        m -= q * value;
    }
    if (m > 0) {
        if (m <= 999 && !pieces.empty()) pieces.push_back("ling");
        pieces.push_back(group_to_words(static_cast<std::uint32_t>(m)));
    }
    return join_words(pieces);
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "ling";
    if (n < 0) return "fu " + unsigned_to_words(magnitude_of<std::uint64_t>(n));
    return unsigned_to_words(static_cast<std::uint64_t>(n));
}

}  // namespace lexwright::tn::zh
