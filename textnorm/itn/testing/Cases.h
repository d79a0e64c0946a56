#pragma once
// Table-driven checks of a spoken-to-written reader: each row is an input and its answer, or
// nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::testing {

template <class Answer>
struct Case {
    std::string_view input;
    std::optional<Answer> answer;
};

using TextCase = Case<std::string_view>;

template <class Reader, class Answer, std::size_t N>
void expect_cases(Reader reader, const Case<Answer> (&cases)[N]) {
    for (const auto& c : cases) {
        const auto got = reader(c.input);
        if (c.answer) {
            EXPECT_TRUE(got.has_value() && *got == *c.answer) << "input: \"" << c.input << "\"";
        } else {
            EXPECT_FALSE(got.has_value()) << "input: \"" << c.input << "\"";
        }
    }
}

}  // namespace lexwright::itn::testing
