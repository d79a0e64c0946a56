// Random and hostile strings, and megabyte runs of the rules' pieces, into every written-to-spoken
// rule and the number words of each language whose rules share one shape: each must return,
// whatever the bytes. One row per language: its samples, its seed and the pieces of its runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/testing/Hostile.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Time.h"
#include "textnorm/tn/zh/Whitelist.h"

namespace lexwright::tn {
namespace {

using testing::Rules;

// The number words of the value the text holds (or of its length) and its digit reading; never
// counted as an answer, so that the rules' own answers are what the test asks for.
template <auto spellDigits, auto numberToWords>
std::optional<std::string> numberWordsUnanswered(std::string_view text) {
    // A text that gives no value still reaches the number words, through its length in bytes: if
    // "GmbH" gives none, the call is made with 4. The digit reading takes the raw text in either
    // case, so it has to cope with letters, marks and broken bytes as well as digits.
    const auto value = parse_i64(text);
    (void)spellDigits(text);
    (void)numberToWords(value ? *value : static_cast<std::int64_t>(text.size()));
    // Both results above are dropped, so the only demand on those two calls is that they come
    // back. The signature is that of a rule's parse, which lets the function sit in the same table
    // as the rules.
    return std::nullopt;
}

// Japanese has no rule of its own here besides the whitelist: its number words answer when the
// text holds a value.
std::optional<std::string> japaneseNumberWords(std::string_view text) {
    // Unlike the template above, there is no fallback to the length here: a text without a value
    // never reaches ja::number_to_words.
    const auto value = parse_i64(text);
    // The digit reading is made before the value is checked, so it runs on the texts that hold no
    // value too. Moved below the early return, it would no longer meet them.
    std::string words = ja::spell_digits(text);
    if (!value) return std::nullopt;
    return words + " " + ja::number_to_words(*value);
}

// The ten rules every one of these languages has, and its number words.
#define LANGUAGE_RULES(ns, numberWords)                                                                   \
    Rules {                                                                                               \
        {"cardinal", ns::cardinal::parse}, {"ordinal", ns::ordinal::parse}, {"decimal", ns::decimal::parse}, \
            {"measure", ns::measure::parse}, {"money", ns::money::parse}, {"date", ns::date::parse},      \
            {"time", ns::time::parse}, {"telephone", ns::telephone::parse},                               \
            {"electronic", ns::electronic::parse}, {"whitelist", ns::whitelist::parse},                   \
            {"number words", numberWords},                                                                \
    }

// One row of the table below. The rows are filled by position, without field names, so a field
// that is added or moved here has to be added or moved in the rows and in the same place.
struct Language {
    // This becomes the last part of the gtest names, so it must be unique among the rows, not
    // empty, and made of ASCII letters and digits: "German" is fine, a name with a blank or a
    // hyphen is not.
    std::string name;
    // Fixed in the table and different from row to row, so a language starts from the same number
    // on each run. Only the random-input test uses it; the megabyte runs don't.
    std::uint64_t seed;
    // Written forms of the kinds the rules deal with, such as dates, amounts, phone numbers and
    // addresses, some of them cut short or odd on purpose-neutral grounds like ",5 l" or "a..b@c".
    // Only the random-input test takes them.
    std::vector<std::string> samples;
    // Eleven pairs of a label and a function, built by LANGUAGE_RULES and shared by both tests:
    // the ten rules, then the number words.
    Rules rules;
    // The views don't own their text. The rows use string literals, which live as long as the
    // program; a piece taken from a temporary string would dangle. The first list of each row
    // opens with the same eight pieces, "st" to "e", and goes on with pieces chosen for that row.
    // German has one list and so one call, Spanish has two.
    std::vector<std::vector<std::string_view>> runs;  // each list one call, its pieces run alone
};

// The table is built by whichever call comes first and is the same object from then on, so
// references to its rows stay valid between tests. A static inside the function also means that no
// caller can meet the table before it is built.
const std::vector<Language>& languages() {
    // A row's position is the parameter of its tests, 0 for German up to 5 for Mandarin. In the
    // rows, the parentheses around numberWordsUnanswered<...> are needed: without them the
    // preprocessor would split the macro's argument at the comma between the two template
    // arguments.
    static const std::vector<Language> all{
        {"German", 0x7e11d5f,
         {"3.", "101.", "1990s", "3. mai 2024", "march 3rd, 2024", "03.05.2024", "1/2/24", "030 1234567",
          "+49 (0)30 12345678", "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c", "3,14", "-0,5", "1,5 millionen",
          "1.000,5", "z.B.", "GmbH", "1.000.000", "- 5", "5 km", "1,5 kg", "-1 \u00B0C", "60 km/h", "50%", ",5 l", "8:15",
          "8 UHR 30", "2,50 \u20AC", "1.000 EUR", "$1.50", "\u20AC1,5 milliarden", "5 millionen \u20AC"},
         LANGUAGE_RULES(de, (numberWordsUnanswered<de::spell_digits, de::number_to_words>)),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", ".000", " 000", "km", ":", " uhr", "\u20AC"}}},
        {"Spanish", 0x7e11385,
         {"info.ventas@correo.es", "https://www.sitio.es", "HTTP://A.ES/x", "http://a:8080/~b", "a..b@c",
          "1.234.567", "12 345", "-42", "1,5", "1000000000", "Srta.", "S.A.", "5 km", "21 kg", "-1 \u00B0C",
          "60 km/h", "50%", "0,25 l", "1.000,5 m", "1990s", "05 de Mayo de 2020.",
          "january 5th, 2020", "january,5", "31/2/2020", "5-5-2020",
          "$12,50", "\u20AC21", "5 millones \u20AC", "$2,5 millones", "12 EUR", "3,14", "1,5mil", "1.er", "10.as",
          "14:30", " 7 : 5 ", "+34 912 345 678", "(91) 234.56.78"},
         LANGUAGE_RULES(es, (numberWordsUnanswered<es::spell_digits, es::number_to_words>)),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", ".000", " 000", "km", "/", "de ", "th", "$", "\u20AC",
           "EUR", ":", "o", ".as", "mil", "+"},
          {"dud", "dud.", "a@", "https://", "_~-"}}},
        {"French", 0x7e11208,
         {"contact.service@exemple.fr", "https://www.site.fr", "HTTP://A.FR/x", "http://a:8080/~b", "x@a..b",
          "12 345", "-42", "1er", "80e", "1er janvier 2024", "march 3rd, 2024", "03/05/2024", "14h30", "9 : 05",
          "5 km", "3,5 kg", "20\u00B0C", "1.000,5 km", "3,14", "2,5 millions", "5 \u20AC", "\u00A32,50",
          "\u20AC1,5 million", "5 millions \u20AC", "c.-\u00E0-d.", "01 23 45 67 89", "(01) 23.45.67.89", "12+34-567"},
         LANGUAGE_RULES(fr, (numberWordsUnanswered<fr::spell_digits, fr::number_to_words>)),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)"},
          {"dud", "dud.", "a@", "https://", "_~-"}}},
        {"Hindi", 0x7e11d38,
         {"5 km", "-1 \u00B0C", "1,5 kg", "2 h", "60 km/h", "\u20B91,50,000.50", "Rs. 2.50", "500 INR", "\u20B91.5 crore",
          "5 lakh \u20B9", "\u00A31.01", "1,00,000", "1 000", "-12", "9223372036854775807", "Smt.", "Rs",
          "12.5", "-.5", "2.5 crore", "1.5lakh", "11th", "7veen", "1990s", "1st January, 2024.", "june 5, 2024",
          "January 1st 2024", "25-12-2023", "14:30", "9 : 05", "5 baj kar 30 minute", "5 BAJE", "+91 98765 43210",
          "(011) 2345-6789", "raj.kumar@xyz", "https://a/b-c", "www.abc"},
         LANGUAGE_RULES(hi, (numberWordsUnanswered<hi::spell_digits, hi::number_to_words>)),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "baj", "baj kar ", ":", "th", "vaan", "/", "june ", "www."},
          {"\u20B9", "1,", "00,", "000 ", "1", "lakh", "INR", " km"}}},
        {"Japanese", 0x7e11437,
         {"5 km", "-3 \u00B0C", "1,5 kg", "1 000 m", "60 km/h", "\u7B2C21", "3rd", "\u00A5500", "500\u5186", "$1,000.50",
          "$2.25oku", "$1 000man", "5man\u5186", "03-1234", "9999999999999999", "-9223372036854775808", "Inc.", "Co.",
          "03-1234-5678", "+81 90-1234-5678", "12+34-567", "2024\u5E743\u670815\u65E5", "march 15, 2024", "2024/03/15",
          "1990s", "3:15", "3\u664215\u5206", "1,000", "12 345", "3.14", "1.5man", "2.5 oku", "www.ab-1.c", "ab.c@de.f",
          "https://www.ab.c/d_e"},
         LANGUAGE_RULES(ja, japaneseNumberWords),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)", "\u5E74", "\u6642", "1\u5E74", "1\u6708",
           "\u5206", ":", "th", "www.", "man"},
          {"\u5186", "1,000", "000 ", "\u7B2C", "1", "man", "oku", " km"}}},
        {"Mandarin", 0x7e115d0,
         {"12 345", "-0", "\u7B2C3", "\u7B2C 12", "21st", "100th", "Co.", "010-1234-5678", "+86 138 0013 8000",
          "12+34-567", "\u00A512.34", "12.5\u5143", "$1.05", "\u00A51.5yi", "\u00A51,000",
          "3.14", "1.5 yi", "2.35wan", "2024\u5E743\u67085\u65E5", "3\u67085\u53F7", "March 5, 2024", "05/03/2024",
          "1990s", "8\u70B930\u5206", "14:30", "5 km", "3.5kg", "-1.5%", "100 km/h", "ab.c@de.f", "https://www.ab.c/d_e"},
         LANGUAGE_RULES(zh, (numberWordsUnanswered<zh::spell_digits, zh::number_to_words>)),
         {{"st", ".", "-", "@", "0123456789", " 1", ",5", "e", "12 ", "+", "(1)", "\u5143", "wan", "\u5E74", "1\u6708",
           "\u65E5", "\u70B9", "\u5206", ":", "%", " km", "www.", "yi"}}},
    };
    return all;
}

#undef LANGUAGE_RULES

// The parameter is the index of a row and not the row itself, so gtest copies and prints a plain
// number.
class WrittenToSpokenHostileInput : public ::testing::TestWithParam<std::size_t> {
protected:
    // The index isn't checked here. It stays in bounds because the range given to the suite below
    // ends at the size of this same table.
    const Language& language() const { return languages()[GetParam()]; }
};

// The number words get the same inputs as the rules, since they are an entry of the same table.
TEST_P(WrittenToSpokenHostileInput, EveryRuleReturnsOnAnyInput) {
    testing::expect_rules_return(language().seed, language().samples, language().rules);
}

// Takes only the rules and the runs of the row, with one helper call per list.
TEST_P(WrittenToSpokenHostileInput, MegabyteRuns) {
    // A fatal gtest assertion inside the helper would leave only that call, and the loop would
    // still go on to the row's next list.
    for (const auto& pieces : language().runs) testing::expect_rules_take_long_runs(language().rules, pieces);
}

// The end of the range is exclusive, so six rows give 0 to 5, and a new row gets its tests with no
// change here. The type is spelled out because 0 is an int and size() is not, which would leave
// the template argument ambiguous. The lambda puts the language in place of the index, as in
// Languages/WrittenToSpokenHostileInput.MegabyteRuns/German.
INSTANTIATE_TEST_SUITE_P(Languages, WrittenToSpokenHostileInput, ::testing::Range<std::size_t>(0, languages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return languages()[info.param].name; });

}  // namespace
}  // namespace lexwright::tn
