#pragma once
// Feeds random and hostile strings (textnorm/text/testing/HostileInput.h) to a language's readers:
// each must return, whatever the bytes. Run under AddressSanitizer and UndefinedBehaviorSanitizer
// too, where a read past a table or an overflow fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textnorm/itn/testing/Cases.h"
#include "textnorm/text/testing/HostileInput.h"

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

}  // namespace lexwright::itn::testing
