// The text helpers on random and hostile strings: they never fail, and what they give back keeps
// the promises the rules rely on.

#include <gtest/gtest.h>

#include <chrono>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/testing/HostileInput.h"

namespace lexwright {
namespace {

TEST(TextHelpersHostileInput, TrimAndFiltersKeepTheirPromises) {
    testing::HostileInputGenerator generator(0x7e47);
    testing::feed_hostile_inputs(generator, std::chrono::seconds(1), [](const std::string& input) {
        const std::string_view trimmed = trim_whitespace(input);
        ASSERT_LE(trimmed.size(), input.size());
        ASSERT_EQ(trim_whitespace(trimmed), trimmed);
        ASSERT_EQ(trim_start_whitespace(trim_end_whitespace(input)), trimmed);
        for (auto word : split_whitespace(input)) ASSERT_EQ(trim_whitespace(word), word);
        ASSERT_TRUE(is_ascii_digits(keep_ascii_digits(input)) || keep_ascii_digits(input).empty());
        ASSERT_EQ(remove_commas(input).find(','), std::string::npos);
        (void)to_lower(input);
        (void)trim_end_char(input, U'\u5206');
        (void)split_digit_groups(input);
    });
}

}  // namespace
}  // namespace lexwright
