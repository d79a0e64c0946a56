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

namespace lexwright::tn::testing {

// A word table has the number of keys it should, each once.
template <class Table>
void expect_unique_keys(const Table& table, std::size_t count) {
    EXPECT_EQ(table.size(), count);
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].first, table[j].first) << table[i].first;
}

}  // namespace lexwright::tn::testing
