// The custom rule table, directly and through the plain functions.
#include "textnorm/core/CustomRules.h"
#include "textnorm/core/lexwright.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace lexwright {
namespace {

class CustomRulesTest : public ::testing::Test {
protected:
    void SetUp() override { custom_rules::clear_rules(); }
    void TearDown() override { custom_rules::clear_rules(); }
};

TEST_F(CustomRulesTest, LookupIgnoresCaseAndSurroundingWhiteSpace) {
    custom_rules::add_rule("Open AI", "OpenAI");
    custom_rules::add_rule("über", "Ü");
    EXPECT_EQ(custom_rules::parse("open ai"), "OpenAI");
    EXPECT_EQ(custom_rules::parse("  OPEN AI\t"), "OpenAI");
    EXPECT_EQ(custom_rules::parse("ÜBER"), "Ü");
    EXPECT_EQ(custom_rules::parse("open  ai"), std::nullopt);  // inner white space is compared as it is
    EXPECT_EQ(custom_rules::parse("open ai."), std::nullopt);
}

TEST_F(CustomRulesTest, AddingAgainReplacesInPlace) {
    custom_rules::add_rule("first", "1");
    custom_rules::add_rule("Second", "2");
    custom_rules::add_rule("SECOND", "two");
    EXPECT_EQ(custom_rules::rule_count(), 2u);
    EXPECT_EQ(custom_rules::parse("second"), "two");
}

// A form stored with blanks around it would never be found, since lookups trim: keys are trimmed.
TEST_F(CustomRulesTest, FormsWithSurroundingBlanksAreFoundAndRemovable) {
    custom_rules::add_rule(" gee pee tee ", "GPT");
    EXPECT_EQ(custom_rules::parse("gee pee tee"), "GPT");
    custom_rules::add_rule("gee pee tee", "GPT-4");
    EXPECT_EQ(custom_rules::rule_count(), 1u);
    EXPECT_TRUE(custom_rules::remove_rule(" gee pee tee "));
    EXPECT_EQ(custom_rules::rule_count(), 0u);
}

TEST_F(CustomRulesTest, WrittenFormsKeepCaseAndWhiteSpace) {
    custom_rules::add_rule("x", "  Mixed Case  ");
    EXPECT_EQ(custom_rules::parse("X"), "  Mixed Case  ");
}

TEST_F(CustomRulesTest, RemovingAndClearing) {
    EXPECT_FALSE(custom_rules::remove_rule("absent"));
    custom_rules::clear_rules();
    custom_rules::add_rule("a", "1");
    EXPECT_FALSE(custom_rules::remove_rule("b"));
    EXPECT_EQ(custom_rules::rule_count(), 1u);
    EXPECT_TRUE(custom_rules::remove_rule("A"));
    EXPECT_EQ(custom_rules::parse("a"), std::nullopt);
}

TEST_F(CustomRulesTest, AnEmptyFormMatchesEmptyAndBlankTexts) {
    custom_rules::add_rule("", "nothing");
    EXPECT_EQ(custom_rules::parse(""), "nothing");
    EXPECT_EQ(custom_rules::parse(" \n"), "nothing");
}

TEST_F(CustomRulesTest, ThroughThePlainFunctions) {
    lexw_add_rule("Open AI", "OpenAI");
    lexw_add_rule(nullptr, "x");
    lexw_add_rule("x", nullptr);
    lexw_add_rule("\xff", "x");
    lexw_add_rule("x", "\xC3");
    EXPECT_EQ(lexw_rule_count(), 1u);
    char* out = lexw_normalize("  open ai ");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "OpenAI");
    lexw_free_string(out);
    EXPECT_EQ(lexw_remove_rule(nullptr), 0);
    EXPECT_EQ(lexw_remove_rule("\xff"), 0);
    EXPECT_EQ(lexw_remove_rule("OPEN AI"), 1);
    EXPECT_EQ(lexw_remove_rule("OPEN AI"), 0);
    lexw_add_rule("a", "1");
    lexw_clear_rules();
    EXPECT_EQ(lexw_rule_count(), 0u);
}

TEST_F(CustomRulesTest, ReadersAndWritersAtOnce) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string spoken = std::string("word ").append(std::to_string(i % 50));
            custom_rules::add_rule(spoken, std::string("W").append(std::to_string(i)));
            if (i % 7 == 0) custom_rules::remove_rule(spoken);
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                if (auto w = custom_rules::parse("WORD 3")) {
                    EXPECT_EQ(w->front(), 'W');
                }
                EXPECT_LE(custom_rules::rule_count(), 50u);
            }
        });
    }
    writer.join();
    for (auto& t : readers) t.join();
}

// A form longer than the longest span the sentence mode tries could never be found there.
TEST_F(CustomRulesTest, SpokenFormsAreBoundedToSixtyFourTokens) {
    std::string longest;
    for (int i = 0; i < 63; ++i) longest += "w ";
    longest += "w";  // 64 tokens
    custom_rules::add_rule(longest, "ok");
    EXPECT_EQ(custom_rules::parse(longest), "ok");
    const std::string tooLong = longest + ".";  // the full stop is a token of its own
    EXPECT_THROW(custom_rules::add_rule(tooLong, "no"), std::length_error);
    lexw_add_rule(tooLong.c_str(), "no");
    lexw_add_rule((longest + " w").c_str(), "no");
    EXPECT_EQ(custom_rules::rule_count(), 1u);
    EXPECT_EQ(custom_rules::parse(tooLong), std::nullopt);
}

// A written form replaces each span it matches, so a short text with a large form could grow a
// reading without end: the form and the reading are both bounded, and past the bound the entry
// gives NULL rather than a gigabyte.
TEST_F(CustomRulesTest, WrittenFormsAndReadingsAreBounded) {
    const std::string largest(LEXW_MAX_RESULT_BYTES, 'x');
    EXPECT_THROW(custom_rules::add_rule("big", largest + "x"), std::length_error);
    lexw_add_rule("big", (largest + "x").c_str());
    EXPECT_EQ(custom_rules::rule_count(), 0u);

    lexw_add_rule("big", std::string(100 * 1024, 'x').c_str());
    ASSERT_EQ(custom_rules::rule_count(), 1u);
    char* one = lexw_normalize("big");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::strlen(one), 100u * 1024);
    lexw_free_string(one);
    std::string text = "big";
    while (text.size() < 20 * 1024) text += " big";  // about 5,000 readings of 100 KB each
    for (const char* language : {"en", "de", "es", "fr"}) {
        EXPECT_EQ(lexw_normalize_sentence_lang(text.c_str(), language), nullptr) << language;
    }
    EXPECT_EQ(lexw_normalize_sentence(text.c_str()), nullptr);
    char* ten = lexw_normalize_sentence("big big big big big big big big big big");  // 1,000 KB: within the bound
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(std::strlen(ten), 10u * 100 * 1024 + 9);
    lexw_free_string(ten);
}

}  // namespace
}  // namespace lexwright
