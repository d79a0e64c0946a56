/*
 * Checks word counting, the spoken-length line and the test for content with tables of texts and
 * generated word lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/teleprompter/ScriptStatistics.h"

namespace ostrel {
namespace {

// Each word ends in a space, so n repetitions give n separate runs, and n = 0 gives an empty text.
std::string words(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "word ";
    return text;
}

TEST(ScriptStatistics, CountsRunsOfNonSpaceCharacters) {
    struct Case {
        const char* text;
        std::size_t words;
    };
    const Case cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"two\nwords", 2},
        {"Hello, world!", 2},
        {"this - that", 3},  // a lone dash is a word
        {"a\u00A0b", 2},     // the no-break space has White_Space
        {"e\u0301 x", 2},    // a combining mark stays with its letter
        {"one\u2003two\u3000three", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wordCount(c.text), c.words);
    }
}

TEST(ScriptStatistics, SpokenLengthRoundsHalfAwayAndIsAtLeastOneMinute) {
    struct Case {
        std::size_t words;
        const char* line;
    };
    // The cases fit 140 words a minute: 209 / 140 is just under 1.5 and gives 1, while 210 / 140
    // is 1.5 and gives 2. 350 / 140 is 2.5 and gives 3, where rounding half to even would give 2.
    // 69 words round to 0 and are raised to 1.
    const Case cases[] = {
        {0, "0 words · about 1 min spoken"},   {69, "69 words · about 1 min spoken"},
        {70, "70 words · about 1 min spoken"}, {209, "209 words · about 1 min spoken"},
        {210, "210 words · about 2 min spoken"}, {350, "350 words · about 3 min spoken"},
        {14000, "14000 words · about 100 min spoken"},
    };
    for (const auto& c : cases) EXPECT_EQ(statisticsLine(words(c.words)), c.line);
}

TEST(ScriptStatistics, ContentNeedsMoreThanWhiteSpace) {
    EXPECT_FALSE(hasContent(""));
    // U+2028, the line separator, counts as white space too.
    EXPECT_FALSE(hasContent(" \n\t\u2028 "));
    EXPECT_TRUE(hasContent("  x "));
}

}  // namespace
}  // namespace ostrel
