#pragma once
// Fractions as German, Spanish and French write them in running text: one digit, "/" and a
// denominator of 2 to 10 ("1/2", "3/4"). Other numbers around a "/" are no fraction.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

// The denominators 2 to 10: [d - 2] the word after a numerator of one, and after others.
using FractionDenominators = std::array<std::pair<std::string_view, std::string_view>, 9>;

// The spoken fraction of the trimmed text, or nothing: `one` stands for a numerator of one,
// `words` reads the others.
template <class Words>
std::optional<std::string> small_fraction_words(std::string_view text, std::string_view one, Words words,
                                                const FractionDenominators& denominators) {
    const std::string_view t = trim_whitespace(text);
    if (t.size() < 3 || t.size() > 4 || t[1] != '/' || t[0] < '1' || t[0] > '9') return std::nullopt;
    const std::string_view d = t.substr(2);
    int denominator = 0;
    if (d == "10") denominator = 10;
    else if (d.size() == 1 && d[0] >= '2' && d[0] <= '9') denominator = d[0] - '0';
    else return std::nullopt;
    const int numerator = t[0] - '0';
    const auto& [singular, plural] = denominators[static_cast<std::size_t>(denominator - 2)];
    if (numerator == 1) return std::string(one) + " " + std::string(singular);
    return words(numerator) + " " + std::string(plural);
}

// The numerator and denominator of a fraction as Chinese, Japanese and Hindi read one: 1 to
// kFractionNumeratorMost, "/", 2 to kFractionDenominatorMost, neither with a leading zero ("3/4",
// "15/16"); nothing for any other text.
inline constexpr int kFractionNumeratorMost = 99;
inline constexpr int kFractionDenominatorMost = 100;
inline std::optional<std::pair<int, int>> read_plain_fraction(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    const std::size_t slash = t.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto value = [](std::string_view digits) {
        if (digits.empty() || digits.size() > 3 || digits[0] == '0') return -1;
        int v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const int numerator = value(t.substr(0, slash)), denominator = value(t.substr(slash + 1));
    if (numerator < 1 || numerator > kFractionNumeratorMost || denominator < 2 || denominator > kFractionDenominatorMost) {
        return std::nullopt;
    }
    return std::pair{numerator, denominator};
}

}  // namespace lexwright::tn
