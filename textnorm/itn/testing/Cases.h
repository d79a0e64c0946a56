#pragma once
// Table-driven checks of a spoken-to-written reader: each row is an input and its answer, or
// nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Sanitizers.h"

namespace lexwright::itn::testing {

template <class Answer>
struct Case {
    std::string_view input;
    std::optional<Answer> answer;
};

using TextCase = Case<std::string_view>;

// The answer of a row that reads no number.
inline constexpr std::optional<std::string_view> nothing;

// A row of a table over several rules of one language: the rule, its input and its answer.
using TextRule = std::optional<std::string> (*)(std::string_view);
struct RuleCase {
    TextRule rule;
    std::string_view input;
    std::optional<std::string_view> answer;
};

template <std::size_t N>
void expect_rule_cases(const RuleCase (&cases)[N]) {
    for (const auto& c : cases) {
        const std::optional<std::string> got = c.rule(c.input);
        const std::optional<std::string> want = c.answer ? std::optional<std::string>(*c.answer) : std::nullopt;
        EXPECT_EQ(got, want) << "input: \"" << c.input << "\"";
    }
}

// Words in the long runs of the hostile-input tests: 50,000 in the normal build, where a rule's
// depth or quadratic cost would show; under the sanitizers, whose point there is a read past the
// end or an overflow, 5,000 reach the same ends of the run at a tenth of the work.
inline constexpr std::size_t long_run_words = platform::addressSanitized || platform::threadSanitized ? 5000 : 50000;

// Long runs of one word, joined by `separator`.
inline std::string repeated(std::string_view word, std::size_t n, std::string_view separator = " ") {
    std::string out;
    out.reserve(n * (word.size() + separator.size()));
    for (std::size_t i = 0; i < n; ++i) out.append(i ? separator : "").append(word);
    return out;
}

// A rewriting pass as a reader: it always gives text, so each row holds the whole output.
template <class Pass>
auto whole_text(Pass pass) {
    return [pass](std::string_view text) { return std::optional<std::string>(pass(text)); };
}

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
