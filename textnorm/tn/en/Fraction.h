#pragma once

#include <array>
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

// "3/4", "1/2", "5/16th", "2 3/4", "1 / 2".
std::optional<std::string> parse(std::string_view text);

// One simple fraction; `mixed` is set for the fraction part of a mixed number ("a half").
std::optional<std::string> simple_fraction_words(std::string_view text, bool mixed);

}  // namespace lexwright::tn::en::fraction
