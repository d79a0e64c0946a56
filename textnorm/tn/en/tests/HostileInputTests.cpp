// Random and hostile strings into every parser: each must return, whatever the bytes. Run under
// AddressSanitizer and UndefinedBehaviorSanitizer too, where a read past a table or an overflow
// fails the test.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/text/testing/HostileInput.h"
#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Fraction.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Serial.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/en/Word.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/en/Range.h"
#include "textnorm/tn/testing/Hostile.h"

namespace lexwright::tn::en {
namespace {

using Parser = std::function<std::optional<std::string>(std::string_view)>;

const std::vector<std::pair<std::string_view, Parser>>& parsers() {
    // Built on the first call and then shared, so the loops over many inputs don't rebuild the
    // function objects. The names view string literals, which live as long as the program.
    static const std::vector<std::pair<std::string_view, Parser>> all{
        {"cardinal", cardinal::parse},
        {"decimal", decimal::parse},
        {"ordinal", ordinal::parse},
        {"fraction", fraction::parse},
        {"telephone", telephone::parse},
        {"serial", serial::parse},
        {"time", time::parse},
        {"measure", measure::parse},
        {"date", date::parse},
        {"address", address::parse},
        {"money", money::parse},
        {"word", word::parse},
        {"math", math::parse},
        {"roman", roman::parse},
        {"range", range::parse},
        {"electronic", electronic::parse},
        {"electronic words",
         [](std::string_view t) {
             // Calls the word helpers directly with raw text, so they also meet strings that the
             // electronic parser might turn away before reaching them. Both settings of the two
             // flags that differ are tried.
             std::string out = electronic::label_to_words(t, true, false) + electronic::label_to_words(t, false, true);
             for (const auto& w : electronic::local_part_label_words(t)) out += w;
             // The helper takes a list of groups, so the whole input is copied into a string and
             // passed as a list of one.
             for (const auto& w : electronic::spell_digit_groups({std::string(t)})) out += w;
             return std::optional<std::string>(out);
         }},
    };
    return all;
}

// Starting material for the generator, with forms from many rules: amounts, dates, times,
// addresses, numerals, ranges and web names. Several hold characters beyond ASCII, such as the
// euro sign, which takes three bytes in UTF-8.
const std::vector<std::string> kSamples{
    "1,234", "-42", "007", "3.14", "-.25", "1.5 million", "2.5 K", "21st", "1,000th", "3/4", "-1 1/2",
    "5/16TH", "(555) 123-4567", "+44 20 7946 0958", "1-800-CALL-NOW", "B52", "AB-12", "24/7", "5/s",
    "\u20AC5#", "12:30 p.m. est", "5.30pm", "1:01:15", "25\u00B0C", "5 Million km", "10x20 m2", "1.5-inch",
    "5 mg/ml", "1990s", "Jan. 5, 2024", "13/05/2024", "3Q 2024", "500 b.c.", "1984",
    "123 N Main St, Springfield, IL 62704", "123 E 5th Ave", "US$1,234.56", "\u00A32.5m", "$15/hr",
    "viduzadeveloper.earlyaccess", "www.example.co.uk", "a..b", "R&D", "mp3", "\u00A92024", "A/B", "2+3=5", "-5=x",
    "Chapter IV", "Stage XIV", "1990-1995", "$5-$10", "mid-1990s", "2x4", "5-10 km",
    "https://www.example.com/index.html", "first.last@example.co.uk", "192.168.0.1", "yes/no", "ftp://files.de",
    "example.de/docs", "my-site_2.org"};

TEST(EnglishHostileInput, EveryParserReturnsOnAnyInput) {
    // A fixed seed keeps the generator's starting point the same from run to run. A failure
    // message prints it in decimal, as 2002449. The feeding call is given a duration instead of a
    // count, so the number of inputs may differ between machines.
    constexpr std::uint64_t seed = 0x1e8e11;
    lexwright::testing::HostileInputGenerator generator(seed, kSamples);
    std::size_t answered = 0;
    const std::size_t fed = lexwright::testing::feed_hostile_inputs(generator, std::chrono::seconds(3), [&](const std::string& input) {
        for (const auto& [name, parse] : parsers()) {
            if (parse(input)) ++answered;
        }
    });
    // Without this check, a run that fed no input at all would pass.
    EXPECT_GT(fed, 0u);
    // The mutated samples must reach the rules' answering paths, not only their early refusals.
    EXPECT_GT(answered, 0u) << "seed " << seed;
}

TEST(EnglishHostileInput, ExtremeInputs) {
    // Long runs of one character stress loops and number conversion, since 100,000 nines are far
    // beyond 64 bits. The string with a zero byte needs its explicit length of 4, or construction
    // would stop after the 1. The last entry is malformed UTF-8: bytes that never occur, an
    // overlong form, a surrogate and a code point above U+10FFFF.
    const std::string inputs[] = {
        std::string(100000, '9'),
        "-" + std::string(100000, '9'),
        std::string(100000, ','),
        "$" + std::string(20000, '1') + "." + std::string(20000, '0'),
        std::string(100000, ':'),
        std::string(100000, '/'),
        std::string(100000, '-'),
        std::string(1 << 20, '='),
        std::string(1 << 20, 'M') + "1",
        std::string(30000, ' ') + "1" + std::string(30000, '\t'),
        std::string("1\0/2", 4),
        "\xFF\xFE\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80",
    };
    // The answers are dropped on purpose: what counts here is that each call returns.
    for (const auto& input : inputs)
        for (const auto& [name, parse] : parsers()) parse(input);
    // INT64_MIN has no positive counterpart in 64 bits, so plainly negating it would overflow. Six
    // characters cover the word minus and its space.
    EXPECT_EQ(number_to_words(INT64_MIN).substr(0, 6), "minus ");
}

// Megabyte runs of the pieces of the symbol-word, arithmetic, roman-numeral, range and address rules.
TEST(EnglishHostileInput, MegabyteRuns) {
    const lexwright::tn::testing::Rules rules{{"word", word::parse},
                                              {"math", math::parse},
                                              {"roman", roman::parse},
                                              {"range", range::parse},
                                              {"electronic", electronic::parse}};
    // The pieces differ in what they make grow: dud repeated is one long label that can split into
    // members, while dud. gives a great many short labels. Pieces ending in an operator, such as
    // 1+ or $5-, leave the text without a right side.
    lexwright::tn::testing::expect_rules_take_long_runs(
        rules, {"M", "=", "-", "Part M", "1+", "x", "$5-", "1990s-", "a1", "dud", "dud.", "a@", "http://", "a/", "1."});
}

}  // namespace
}  // namespace lexwright::tn::en
