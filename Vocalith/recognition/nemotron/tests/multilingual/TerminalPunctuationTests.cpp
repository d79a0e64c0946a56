/*
 * Runs a table of transcripts through applyTerminalPunctuation and compares each result exactly,
 * covering trimming, the opening capital and the closing mark.
 */
#include <gtest/gtest.h>

#include "Vocalith/recognition/nemotron/multilingual/NemotronTerminalPunctuation.h"

using namespace vocalith;

TEST(TerminalPunctuation, TrimUpperCaseAndTheLanguagesFullStop) {
    // A closing mark already there is kept and no second one added. "ja" gives U+3002 even after
    // Latin letters, while "ZH" on Latin text gives a plain period. Text that is only spaces comes
    // back untrimmed, not as an empty string.
    const struct {
        const char* text;
        std::optional<std::string> language;
        const char* result;
    } cases[] = {
        {"  hello world \n", std::nullopt, "Hello world."},
        {"hello world", "en", "Hello world."},
        {"konnichiwa", "ja", "Konnichiwa\u3002"},
        {"\u4f60\u597d", "zh-Hans", "\u4f60\u597d\u3002"},
        {"ni hao", "ZH", "Ni hao."},
        {"really?", "en", "Really?"},
        {"well\u2026", std::nullopt, "Well\u2026"},
        {"\u3053\u3093\u306b\u3061\u306f\uff01", "ja", "\u3053\u3093\u306b\u3061\u306f\uff01"},
        {"   ", "en", "   "},
        {"", std::nullopt, ""},
        {"\u00dfo", std::nullopt, "SSo."},                 // one character may upper-case to several
        {"e\u0301cole", std::nullopt, "E\u0301cole."},     // the whole first character, mark included
        {"\u00a0stra\u00dfe\u2003", std::nullopt, "Stra\u00dfe."},  // white space beyond the ASCII space
    };
    for (const auto& c : cases)
        EXPECT_EQ(applyTerminalPunctuation(c.text, c.language), c.result) << c.text;
}
