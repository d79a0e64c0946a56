#pragma once
// A rule answers only for a token that is one instance of its category as a whole: an accepted
// input with a word before or after it is refused, so that the sentence mode never takes a span
// whose other words the answer would drop.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::testing {

template <class Rule, std::size_t N>
void expect_whole_tokens(Rule rule, const Case (&cases)[N], std::string_view word = "word") {
    for (const auto& c : cases) {
        if (!c.spoken) continue;
        const std::string before = std::string(word) + " " + std::string(c.input);
        const std::string after = std::string(c.input) + " " + std::string(word);
        EXPECT_EQ(rule(before), std::nullopt) << "input: \"" << before << "\"";
        EXPECT_EQ(rule(after), std::nullopt) << "input: \"" << after << "\"";
    }
}

// Japanese and Chinese write no blank between words: an accepted input with a word glued after it
// ("です", "开会") is refused too.
template <class Rule, std::size_t N>
void expect_refused_with_suffix(Rule rule, const Case (&cases)[N], std::string_view suffix) {
    for (const auto& c : cases) {
        if (!c.spoken) continue;
        const std::string glued = std::string(c.input) + std::string(suffix);
        EXPECT_EQ(rule(glued), std::nullopt) << "input: \"" << glued << "\"";
    }
}

// Two numbers side by side are no number: neither "3 4" nor "1, 5" is read as 34 or 15.
template <class Rule>
void expect_no_glued_numbers(Rule rule, std::string_view before = "", std::string_view after = "") {
    for (std::string_view pair : {"3 4", "1, 5", "3 4 5"}) {
        const std::string input = std::string(before) + std::string(pair) + std::string(after);
        EXPECT_EQ(rule(input), std::nullopt) << "input: \"" << input << "\"";
    }
}

}  // namespace lexwright::tn::testing
