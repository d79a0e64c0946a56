#pragma once
// Table-driven checks of a written-to-spoken rule: each row is a written input and its spoken
// answer, or nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::testing {

inline constexpr std::optional<std::string_view> nothing = std::nullopt;

struct Case {
    std::string_view input;
    std::optional<std::string_view> spoken;
};

template <class Rule, std::size_t N>
void expect_cases(Rule rule, const Case (&cases)[N]) {
    for (const auto& c : cases) {
        const std::optional<std::string> got = rule(c.input);
        if (c.spoken) {
            EXPECT_EQ(got, std::optional<std::string>(std::string(*c.spoken))) << "input: \"" << c.input << "\"";
        } else {
            EXPECT_EQ(got, std::nullopt) << "input: \"" << c.input << "\"";
        }
    }
}

}  // namespace lexwright::tn::testing
