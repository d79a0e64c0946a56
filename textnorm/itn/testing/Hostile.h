#pragma once
// Feeds random and hostile strings (textnorm/text/testing/HostileInput.h) to a language's readers:
// each must return, whatever the bytes. Run under AddressSanitizer and UndefinedBehaviorSanitizer
// too, where a read past a table or an overflow fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textnorm/itn/testing/Cases.h"
#include "textnorm/text/testing/HostileInput.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright::itn::testing {

// A reader answers true when it found a number in the input.
using Reader = std::function<bool(std::string_view)>;

inline void expect_readers_return(std::uint64_t seed, std::vector<std::string> samples,
                                  const std::vector<std::pair<std::string_view, Reader>>& readers) {
    lexwright::testing::HostileInputGenerator generator(seed, std::move(samples));
    std::size_t answered = 0;
    const std::size_t fed = lexwright::testing::feed_hostile_inputs(generator, std::chrono::seconds(2), [&](const std::string& input) {
        for (const auto& [name, read] : readers)
            if (read(input)) ++answered;
    });
    EXPECT_GT(fed, 0u);
    // The mutated samples must reach the readers' answering paths, not only their early refusals.
    EXPECT_GT(answered, 0u) << "seed " << seed;
}

// A rule gives its written form, or nothing.
using Rule = std::function<std::optional<std::string>(std::string_view)>;

// expect_readers_return over rules that give text: besides returning, every rule must answer some
// of the mutated samples, and give valid UTF-8 whenever its input is valid UTF-8.
inline void expect_rules_return(std::uint64_t seed, std::vector<std::string> samples,
                                const std::vector<std::pair<std::string_view, Rule>>& rules) {
    std::vector<std::size_t> answered(rules.size(), 0);
    std::vector<std::string> broken(rules.size());
    std::vector<std::pair<std::string_view, Reader>> readers;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        readers.emplace_back(rules[i].first, [&, i](std::string_view input) {
            const auto answer = rules[i].second(input);
            if (!answer) return false;
            ++answered[i];
            if (broken[i].empty() && !lexwright::unicode::is_valid_utf8(*answer) && lexwright::unicode::is_valid_utf8(input))
                broken[i] = std::string(input);
            return true;
        });
    }
    expect_readers_return(seed, std::move(samples), readers);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_GT(answered[i], 0u) << rules[i].first << ", seed " << seed;
        EXPECT_TRUE(broken[i].empty()) << rules[i].first << " wrote invalid UTF-8 for \"" << broken[i] << "\"";
    }
}

// A rewriting pass as a rule: it answers when it changed the text.
template <class Pass>
Rule rewriting(Pass pass) {
    return [pass](std::string_view text) -> std::optional<std::string> {
        std::string out = pass(text);
        if (out == text) return std::nullopt;
        return out;
    };
}

// Longest answers: a signed 128-bit value in digits, a signed 64-bit one, and one written with
// thousands separators (20 digits, 6 commas).
inline constexpr std::size_t longest_int128 = 40;
inline constexpr std::size_t longest_int64 = 20;
inline constexpr std::size_t longest_grouped = 26;

// What holds for any input: the answer is valid UTF-8, at most `limit` bytes, or nothing.
inline void expect_answer_within(const std::optional<std::string>& answer, std::size_t limit, std::string_view input) {
    if (!answer) return;
    EXPECT_TRUE(lexwright::unicode::is_valid_utf8(*answer)) << input.substr(0, 40);
    EXPECT_LE(answer->size(), limit) << input.substr(0, 40);
}

// A text rewritten run by run: valid UTF-8, and each numeral run (at least one three-byte
// character, followed by another byte unless it ends the text) grows by at most `longest_run` bytes.
inline void expect_rewrite_within(const std::string& out, std::string_view input, std::size_t longest_run) {
    EXPECT_TRUE(lexwright::unicode::is_valid_utf8(out)) << input.substr(0, 40);
    EXPECT_LE(out.size(), input.size() + (input.size() / 4 + 1) * longest_run) << input.substr(0, 40);
}

}  // namespace lexwright::itn::testing
