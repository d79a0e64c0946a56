#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/frontend/SSMLTagParser.h"

namespace vocalith {
namespace {

TEST(SSMLProcessorTest, ReplacesSubSayAsAndPhonemeElements) {
    struct Case {
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        {"Hello world", "Hello world"},
        {"a > b & c", "a > b & c"},
        {"Say <sub alias='World Wide Web'>WWW</sub> now", "Say World Wide Web now"},
        {"<SUB ALIAS='x'>y</SUB>", "x"},
        {"<sub alias=\"a' >b</sub>", "a"},                       // either quote closes
        {"<sub alias='abc>b</sub>", "<sub alias='abc>b</sub>"},  // no closing quote: no alias
        {"<sub>WWW</sub>", "<sub>WWW</sub>"},
        {"<phoneme alphabet='ipa'>tomato</phoneme>", "<phoneme alphabet='ipa'>tomato</phoneme>"},
        {"<say-as interpret-as='cardinal'>42</say-as> apples", "forty-two apples"},
        {"<say-as format='mdy'>1/2/2020</say-as>", "<say-as format='mdy'>1/2/2020</say-as>"},
        {"<say-as interpret-as=\"date\" format=\"dmy\">25/12/2024</say-as>",
         "twenty-fifth December twenty twenty-four"},
        {"<say-as interpret-as='characters'> ab </say-as>", "a b"},
        // Elements do not nest, closing tags must match, line breaks are no white space here.
        {"<sub alias='x'><b>y</b></sub>", "<sub alias='x'><b>y</b></sub>"},
        {"<sub alias='x'>y</say-as>", "<sub alias='x'>y</say-as>"},
        {"<sub\nalias='x'>y</sub>", "<sub\nalias='x'>y</sub>"},
        {"<sub\talias='x'>y</sub>", "x"},
        {"<speak>Hi <sub alias='there'>t</sub></speak>", "<speak>Hi there</speak>"},
        {"<sub alias='one'>1</sub> and <sub alias='two'>2</sub>", "one and two"},
        {"<sub alias='unclosed'>text", "<sub alias='unclosed'>text"},
    };
    for (const auto& c : cases) {
        const auto result = SSMLProcessor::process(c.input);
        EXPECT_EQ(result.text, c.text) << c.input;
        EXPECT_TRUE(result.phoneticOverrides.empty()) << c.input;
    }
}

TEST(SSMLProcessorTest, PhonemeElementGivesAnOverrideWithEveryField) {
    const auto result = SSMLProcessor::process("I like <phoneme alphabet='ipa' ph='t \u0259 m'>tom</phoneme>");
    EXPECT_EQ(result.text, "I like tom");
    ASSERT_EQ(result.phoneticOverrides.size(), 1u);
    const TtsPhoneticOverride expected{2, {"t", "\u0259", "m"}, {"t", " ", "\u0259", " ", "m"}, "t \u0259 m", "tom"};
    EXPECT_EQ(result.phoneticOverrides[0], expected);
}

TEST(SSMLProcessorTest, OverrideTokensAndWordIndices) {
    struct Case {
        const char* input;
        const char* text;
        std::vector<TtsPhoneticOverride> overrides;
    };
    const Case cases[] = {
        // ph without a space is one token; blank ph is one empty token; alphabet defaults to ipa.
        {"<phoneme ph=' tom '> x </phoneme>", " x ", {{0, {"tom"}, {" ", "t", "o", "m", " "}, " tom ", "x"}}},
        {"<phoneme ph=''>a</phoneme>", "a", {{0, {""}, {}, "", "a"}}},
        {"<phoneme ph='a  b '>c</phoneme>", "c", {{0, {"a", "b"}, {"a", " ", " ", "b", " "}, "a  b ", "c"}}},
        // Glued to the word before: the same word index.
        {"un<phoneme ph='x'>done</phoneme>", "undone", {{0, {"x"}, {"x"}, "x", "done"}}},
        {"Hello <phoneme ph='p'>w</phoneme>", "Hello w", {{1, {"p"}, {"p"}, "p", "w"}}},
        // Apostrophes and emoji belong to words; punctuation ends them.
        {"don't \U0001F600 <phoneme ph='p'>w</phoneme>", "don't \U0001F600 w", {{2, {"p"}, {"p"}, "p", "w"}}},
        {"a, b. <phoneme ph='p'>w</phoneme>", "a, b. w", {{2, {"p"}, {"p"}, "p", "w"}}},
        // Two elements: both replaced, ordered by word index.
        {"<phoneme ph='1'>one</phoneme> and <phoneme ph='2'>two</phoneme>",
         "one and two",
         {{0, {"1"}, {"1"}, "1", "one"}, {2, {"2"}, {"2"}, "2", "two"}}},
        // Say-as before a phoneme changes the count by its words, not its markup.
        {"<say-as interpret-as='cardinal'>21</say-as> <phoneme ph='p'>w</phoneme>",
         "twenty-one w",
         {{2, {"p"}, {"p"}, "p", "w"}}},
    };
    for (const auto& c : cases) {
        const auto result = SSMLProcessor::process(c.input);
        EXPECT_EQ(result.text, c.text) << c.input;
        EXPECT_EQ(result.phoneticOverrides, c.overrides) << c.input;
    }
}

TEST(SSMLProcessorTest, EqualWordIndicesKeepTheLaterElementFirst) {
    const auto result = SSMLProcessor::process("<phoneme ph='a'>x</phoneme><phoneme ph='b'>y</phoneme>");
    EXPECT_EQ(result.text, "xy");
    ASSERT_EQ(result.phoneticOverrides.size(), 2u);
    EXPECT_EQ(result.phoneticOverrides[0].raw, "b");
    EXPECT_EQ(result.phoneticOverrides[1].raw, "a");
}

TEST(SSMLProcessorTest, ParsedTagsCarryTheirAttributesAndRanges) {
    const std::string text = "x <say-as interpret-as='date' format='dmy'>1/2/3</say-as> <phoneme ph='p'>w</phoneme>";
    const auto tags = SSMLProcessor::parseTags(text);
    ASSERT_EQ(tags.size(), 2u);
    // Phonemes are collected first.
    EXPECT_EQ(tags[0].type, SSMLParsedTag::TagType(SSMLParsedTag::Phoneme{"ipa", "p", "w"}));
    EXPECT_EQ(text.substr(tags[0].range.first, tags[0].range.second - tags[0].range.first),
              "<phoneme ph='p'>w</phoneme>");
    EXPECT_EQ(tags[1].type, SSMLParsedTag::TagType(SSMLParsedTag::SayAs{"date", "dmy", "1/2/3"}));
    EXPECT_EQ(tags[1].range.first, 2u);
}

TEST(SSMLProcessorTest, HostileInputs) {
    // Unclosed elements in bulk, invalid UTF-8 and a megabyte of markup end cleanly.
    std::string unclosed;
    for (int i = 0; i < 20000; ++i) unclosed += "<phoneme ph='x'>";
    EXPECT_EQ(SSMLProcessor::process(unclosed).text, unclosed);
    EXPECT_EQ(SSMLProcessor::process("<sub alias='\xFF'>a</sub>\xFE").text, "\uFFFD\uFFFD");
    std::string many;
    while (many.size() < (1u << 20)) many += "w <phoneme ph='p'>w</phoneme> ";
    const auto result = SSMLProcessor::process(many);
    ASSERT_FALSE(result.phoneticOverrides.empty());
    EXPECT_EQ(result.phoneticOverrides.back().wordIndex, static_cast<int>(2 * result.phoneticOverrides.size() - 1));
}

// The element search keeps the expression's matches exactly: case, the blank that [ \t]+ gives up
// to the attributes, a "<" inside the attributes, a failed start followed by a good one, a closing
// tag of another element, and open tags without any ">" after them (256 KB of them stay text).
TEST(SSMLProcessorTest, ElementSearchEdges) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases{
        {"<SUB alias='x'>a</Sub>", "x"},
        {"<\u017Fub alias='x'>a</\u017FUB>", "x"},  // the long s folds to "s"
        {"<sub  >a</sub>", "<sub  >a</sub>"},                             // no alias: left as written
        {"<sub\talias='x'\t>a</sub>", "x"},
        {"<sub alias='<'>a</sub>", "<"},
        {"<sub alias='x'>a</say-as><sub alias='y'>b</sub>", "<sub alias='x'>a</say-as>y"},
        {"<sub alias='x'>a<b</sub>", "<sub alias='x'>a<b</sub>"},
        {"<sub\nalias='x'>a</sub>", "<sub\nalias='x'>a</sub>"},
        {"<sub <sub alias='y'>b</sub>", "y"},  // the first tag's attributes run to the first ">"
        {"<sub alias='x'>a</sub", "<sub alias='x'>a</sub"},
        {"x<phoneme ph='p'>w</phoneme><phoneme ph='q'></phoneme>", "xw"},
    };
    for (const auto& c : cases) EXPECT_EQ(SSMLProcessor::process(c.in).text, c.out) << c.in;

    std::string open;
    while (open.size() < 256 * 1024) open += "<phoneme ph='x' <sub alias='y' <say-as interpret-as='z' ";
    EXPECT_EQ(SSMLProcessor::process(open + ">").text, open + ">");
    const std::string closed = open + ">w</phoneme>";
    const auto tags = SSMLProcessor::parseTags(closed);
    ASSERT_EQ(tags.size(), 1u);  // the first open tag takes every later one as its attributes
    EXPECT_EQ(tags[0].range, (std::pair<std::size_t, std::size_t>{0, closed.size()}));
}

}  // namespace
}  // namespace vocalith
