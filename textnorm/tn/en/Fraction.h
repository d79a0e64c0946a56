#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::fraction {

struct DenominatorWords {
    std::string_view singular;
    std::string_view plural;
};

// For the denominators 2, 3 and 4; the singular when the numerator is exactly 1.
inline constexpr std::array<DenominatorWords, 3> DENOMINATORS{{
    {"half", "halves"}, {"third", "thirds"}, {"quarter", "quarters"}}};

// "3/4", "1/2", "5/16th", "2 3/4", "1 / 2"; two numbers ("24/7", "9/11") where the denominator
// has no ordinal ending and is no small one.

std::optional<std::string> parse(std::string_view text);

// A denominator of 2 to 10 under a numerator of one digit, or of 100 or 1000 under a smaller
// numerator: a fraction without an ordinal ending to say so.
bool is_fraction(std::int64_t numerator, std::int64_t denominator);

// One simple fraction; `mixed` is set for the fraction part of a mixed number ("a half").
std::optional<std::string> simple_fraction_words(std::string_view text, bool mixed);

}  // namespace lexwright::tn::en::fraction
