#pragma once
// Feeds random and hostile strings (textnorm/text/testing/HostileInput.h) to a language's
// written-to-spoken rules, and long runs of their pieces: each must return, whatever the bytes.
// Run under AddressSanitizer and UndefinedBehaviorSanitizer too, where a read past a table or an
// overflow fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Sanitizers.h"
#include "textnorm/text/testing/HostileInput.h"

namespace lexwright::tn::testing {

using Rule = std::function<std::optional<std::string>(std::string_view)>;
using Rules = std::vector<std::pair<std::string_view, Rule>>;

inline void expect_rules_return(std::uint64_t seed, std::vector<std::string> samples, const Rules& rules) {
    lexwright::testing::HostileInputGenerator generator(seed, std::move(samples));
    std::size_t answered = 0;
    const std::size_t fed = lexwright::testing::feed_hostile_inputs(generator, std::chrono::seconds(2), [&](const std::string& input) {
        for (const auto& [name, rule] : rules)
            if (rule(input)) ++answered;
    });
    EXPECT_GT(fed, 0u);
    // The mutated samples must reach the rules' answering paths, not only their early refusals.
    EXPECT_GT(answered, 0u) << "seed " << seed;
}

// Each piece repeated to a megabyte, alone and after a digit, into every rule. Under the sanitizers,
// whose point here is a read past the end or an overflow, 64 KiB reach the same ends of the run at
// a sixteenth of the work; the normal build keeps the megabyte, where a rule's depth or quadratic
// cost would show.
inline void expect_rules_take_long_runs(const Rules& rules, std::vector<std::string_view> pieces) {
    constexpr std::size_t kSize = platform::addressSanitized || platform::threadSanitized ? 1 << 16 : 1 << 20;
    for (std::string_view piece : pieces) {
        std::string run;
        run.reserve(kSize + 8);
        while (run.size() < kSize) run += piece;
        for (const std::string& input : {run, "1" + run, run + "1"})
            for (const auto& [name, rule] : rules) (void)rule(input);
    }
}

}  // namespace lexwright::tn::testing
