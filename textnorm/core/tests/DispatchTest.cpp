// The rule dispatch of both directions: chain tables in their documented order, and what each
// single-text operation gives for the language codes, the extra steps and the fallbacks.
#include "textnorm/core/CustomRules.h"
#include "textnorm/core/ItnDispatch.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/core/SentenceMode.h"
#include "textnorm/core/TnDispatch.h"
#include "textnorm/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexwright {
namespace {

// The names are copied into strings in table order, so a whole chain can be compared with a
// literal list, and a swapped pair of rules fails just as a missing rule does. Any table works
// whose entries have a name.
template <class Table>
std::vector<std::string> names(const Table& table) {
    std::vector<std::string> out;
    for (const auto& entry : table) out.emplace_back(entry.name);
    return out;
}

// The list comes in by value and is rewritten in place: with the prefix "tn::en::" and the suffix
// "::parse", "money" becomes "tn::en::money::parse".
std::vector<std::string> qualified(std::string_view prefix, std::string_view suffix, std::vector<std::string> categories) {
    for (auto& c : categories) c = std::string(prefix) + c + std::string(suffix);
    return categories;
}

TEST(ChainTables, WrittenToSpokenMatchTheDocumentedOrder) {
    EXPECT_EQ(names(tn_chain_en_single()),
              qualified("tn::en::", "::parse",
                        {"whitelist", "math", "roman", "money", "measure", "date", "time", "fraction", "electronic",
                         "range", "telephone", "ordinal", "decimal", "cardinal"}));
    // This is the single-text order with three additions: address straight after measure, and
    // serial and word at the end.
    EXPECT_EQ(names(tn_chain_en_span_rules()),
              qualified("tn::en::", "::parse",
                        {"whitelist", "math", "roman", "money", "measure", "address", "date", "time", "fraction",
                         "electronic", "range", "telephone", "ordinal", "decimal", "cardinal", "serial", "word"}));
    // The loop variable is a std::string because the prefix is built with +, which does not join a
    // literal and a string_view.
    for (std::string lang : {"de", "es", "fr", "hi", "ja", "zh"}) {
        EXPECT_EQ(names(tn_chain_rules(lang)),
                  qualified("tn::" + lang + "::", "::parse",
                            {"whitelist", "money", "measure", "date", "time", "electronic", "telephone", "ordinal",
                             "decimal", "cardinal"}))
            << lang;
    }
    // The lookup wants the exact two-letter lower-case code of one of the six languages above.
    // English is absent too, as its two chains have functions of their own.
    for (std::string_view lang : {"en", "", "DE", "pt", "deu"}) EXPECT_TRUE(tn_chain_rules(lang).empty()) << lang;
}

TEST(ChainTables, SpokenToWrittenMatchTheDocumentedOrder) {
    // The custom table heads the list under its full name, so it is put in after qualified() has
    // run on the rest.
    auto with_custom = [](std::vector<std::string> rules) {
        rules.insert(rules.begin(), "custom_rules::parse");
        return rules;
    };
    EXPECT_EQ(names(itn_chain_en_rules()),
              with_custom(qualified("itn::en::", "::parse",
                                    {"whitelist", "punctuation", "word", "time", "date", "money", "measure", "decimal",
                                     "telephone", "electronic", "fraction", "ordinal", "cardinal"})));
    for (std::string lang : {"de", "es"}) {
        EXPECT_EQ(names(itn_chain_rules(lang)),
                  with_custom(qualified("itn::" + lang + "::", "::parse",
                                        {"whitelist", "punctuation", "time", "date", "money", "measure", "electronic",
                                         "ordinal", "fraction", "decimal", "cardinal", "telephone"})))
            << lang;
    }
    EXPECT_EQ(names(itn_chain_rules("fr")),
              with_custom(qualified("itn::fr::", "::parse",
                                    {"whitelist", "punctuation", "word", "time", "date", "money", "measure",
                                     "electronic", "fraction", "ordinal", "decimal", "cardinal", "telephone"})));
    auto hi = qualified("itn::hi::", "::process",
                        {"whitelist", "money", "date", "time", "measure", "fraction", "ordinal", "decimal", "cardinal",
                         "telephone", "address"});
    // This stage has a plain name without a namespace or "::process", so it is inserted after the
    // others are qualified. The custom table is not part of this list, nor of the two below.
    hi.insert(hi.begin(), "nukta decomposition");
    EXPECT_EQ(names(itn_pipeline("hi")), hi);
    auto ja = qualified("itn::ja::", "::process", {"fraction", "decimal", "date", "time", "ordinal"});
    ja.push_back("itn::ja::cardinal::replace_kanji_numbers");
    EXPECT_EQ(names(itn_pipeline("ja")), ja);
    auto zh = qualified("itn::zh::", "::process", {"whitelist", "money", "fraction", "time", "decimal", "date", "ordinal"});
    zh.push_back("itn::zh::cardinal::replace_zh_numbers");
    EXPECT_EQ(names(itn_pipeline("zh")), zh);
    // Codes are matched with their case here, so "HI" finds nothing although "hi" has a pipeline.
    for (std::string_view lang : {"en", "", "HI", "it"}) {
        EXPECT_TRUE(itn_chain_rules(lang).empty()) << lang;
        EXPECT_TRUE(itn_pipeline(lang).empty()) << lang;
    }
}

TEST(ChainTables, EnglishSentenceSpanChainAndItsFlags) {
    std::vector<std::string> got;
    std::vector<SpanCondition> conditions;
    // The two lists are filled in step, so an index means the same rule in both: index 5 is
    // parse_aviation with AviationOnly, index 12 the ordinal rule with UnlessLoneSecond.
    for (const auto& [rule, condition] : itn_chain_en_span_rules()) {
        got.emplace_back(rule.name);
        conditions.push_back(condition);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"custom_rules::parse", "itn::en::whitelist::parse",
                                             "itn::en::punctuation::parse", "itn::en::money::parse",
                                             "itn::en::measure::parse", "itn::en::cardinal::parse_aviation",
                                             "itn::en::date::parse", "itn::en::time::parse",
                                             "itn::en::time::parse_score", "itn::en::electronic::parse", "itn::en::decimal::parse",
                                             "itn::en::fraction::parse", "itn::en::ordinal::parse",
                                             "itn::en::cardinal::parse"}));
    using C = SpanCondition;
    EXPECT_EQ(conditions, (std::vector<C>{C::Always, C::Always, C::Always, C::Always, C::Always, C::AviationOnly,
                                          C::Always, C::Always, C::Always, C::Always, C::Always, C::Always, C::UnlessLoneSecond,
                                          C::PlainOnly}));
}

// The tables of both directions share this row. The views point at string literals, which live for
// the whole run; a temporary string put here would leave them dangling.
struct Case {
    std::string_view text;
    std::string_view language;
    std::string_view expected;
};

TEST(TnDispatch, LanguageCodesMoneyFirstAndTrimming) {
    const Case cases[] = {
        {" $5 ", "en", "five dollars"},            // money before cardinal, trimmed first
        {"$5", "EN", "five dollars"},              // upper case: English
        {"$5", "", "five dollars"},                // empty: English
        {"$5", "eng", "five dollars"},             // three letters: English
        {"$5", "pt", "five dollars"},              // a code without rules: English
        {"5 \u20AC", "de", "fuenf euro"},
        {"5 \u20AC", "fr", "cinq euros"},
        {"5 \u20AC", "es", "cinco euros"},
        {"\u20B95", "hi", "paanch rupaye"},
        {"\u00A55", "ja", "go en"},
        {"\u00A55", "zh", "wu yuan"},
        {"\t nothing here \n", "de", "nothing here"},
        {"123 Main St", "en", "123 Main St"},      // only the span chain has the address rule
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tn_normalize_lang(c.text, c.language), c.expected) << c.text << " / " << c.language;
    }
    EXPECT_EQ(tn_normalize("  $5\n"), "five dollars");
    EXPECT_EQ(tn_chain_en_span(""), std::nullopt);
    EXPECT_EQ(tn_chain_en_span("123 Main St"), "one twenty three Main Street");
    // tn_chain reports a refusal as nullopt, where tn_normalize_lang gives back the trimmed text.
    // It also lacks the fallback: "pt" is refused here but read as English above.
    EXPECT_EQ(tn_chain("de", "abc"), std::nullopt);
    EXPECT_EQ(tn_chain("pt", "5"), std::nullopt);
}

// The custom rules outlive a single test, so they are cleared before each one, in case an earlier
// test left some, and after it, so that "twenty one" as "XXI" does not reach other tests.
class ItnDispatch : public ::testing::Test {
protected:
    void SetUp() override { custom_rules::clear_rules(); }
    void TearDown() override { custom_rules::clear_rules(); }
};

TEST_F(ItnDispatch, LoneSecondStep) {
    // The fields go by position: the second switches on the aviation reading, the third keeps a
    // lone "second" as a word. With the defaults it becomes the ordinal "2nd".
    const NormalizeOptions keep{std::nullopt, false, true};
    for (std::string_view text : {"second", " Second\t", "SECOND"}) {
        // " Second\t" must come back as "Second": the blanks go but the capital stays.
        EXPECT_EQ(normalize_with_options(text, keep), std::string(trim_whitespace(text))) << text;
        EXPECT_EQ(normalize_with_options(text, NormalizeOptions{}), "2nd") << text;
    }
    // With another word after it the text is no longer a lone "second", so the option must change
    // nothing.
    EXPECT_EQ(normalize_with_options("second one", keep), normalize("second one"));
    EXPECT_FALSE(is_lone_second("seconds"));
}

TEST_F(ItnDispatch, TrailingMarkSplit) {
    // Only the last mark is split off, and the blanks around both parts are dropped. "?!" thus
    // leaves "?" as the text, while "!" alone gives nullopt, as no text would remain.
    EXPECT_EQ(split_trailing_punct(" a b ! "), (std::pair<std::string, std::string_view>{"a b", "!"}));
    // The ellipsis is one character of three bytes in UTF-8, so the split has to take it off
    // whole.
    EXPECT_EQ(split_trailing_punct("wait\u2026"), (std::pair<std::string, std::string_view>{"wait", "\u2026"}));
    EXPECT_EQ(split_trailing_punct("!"), std::nullopt);
    EXPECT_EQ(split_trailing_punct("?!"), (std::pair<std::string, std::string_view>{"?", "!"}));
    EXPECT_EQ(split_trailing_punct("abc"), std::nullopt);
}

TEST_F(ItnDispatch, LanguagePaths) {
    const Case cases[] = {
        {"dreiundzwanzig!", "de", "23 !"},          // the chain refuses the whole, accepts it without the mark
        {"!", "de", "!"},
        {"vingt-trois pommes", "fr", "23 pommes"},  // two words, the first a number of 10 or more
        {"deux pommes", "fr", "deux pommes"},        // below 10: unchanged
        {"vingt-trois pommes vertes", "fr", "vingt-trois pommes vertes"},
        {" twenty one ", "EN", "21"},
        {"twenty one", "pt", "21"},
        {"twenty one", "english", "21"},
        {"\u0958", "hi", "\u0915\u093C"},            // decomposed though nothing else changes
        {"  \u4E09\u767E\u4E8C\u5341\u4E00 ", "ja", "321"},
        {"\u4E09\u767E\u4E8C\u5341\u4E00", "zh", "321"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_with_lang(c.text, c.language), c.expected) << c.text << " / " << c.language;
    }
    // Two letters are split into a base letter and the nukta U+093C, wherever they stand in the
    // text; their neighbour U+0957 must stay as it is.
    EXPECT_EQ(decompose_nukta("a\u0958\u095F\u0957b"), "a\u0915\u093C\u092F\u093C\u0957b");
}

TEST_F(ItnDispatch, CustomRulesComeFirstInFourLanguagesOnly) {
    custom_rules::add_rule("twenty one", "XXI");
    // This rule shows that the Japanese and Chinese paths pass over the custom table: both still
    // give "3" below, not "three".
    custom_rules::add_rule("\u4E09", "three");
    EXPECT_EQ(normalize(" Twenty One "), "XXI");
    for (std::string_view lang : {"en", "de", "es", "fr", "pt"}) {
        EXPECT_EQ(normalize_with_lang("twenty one", lang), "XXI") << lang;
    }
    EXPECT_EQ(normalize_with_lang("\u4E09", "ja"), "3");
    EXPECT_EQ(normalize_with_lang("\u4E09", "zh"), "3");
    // The table serves only the direction from spoken to written, so the other direction leaves
    // the text alone.
    EXPECT_EQ(tn_normalize("twenty one"), "twenty one");
}

TEST_F(ItnDispatch, AviationReadsDigitByDigit) {
    const NormalizeOptions aviation{std::nullopt, true, false};
    EXPECT_EQ(normalize_with_options("one two three", aviation), "123");
    EXPECT_EQ(normalize_with_options("  hello ", aviation), "hello");
}

}  // namespace
}  // namespace lexwright
