/*
 * Pins down the two French cardinal readers and the table of titles. cardinal::parse takes text in
 * any case and gives written digits, while cardinal::words_to_number wants lower case and gives a
 * 128-bit value. Most checks are rows of a spoken text and its expected answer, where nothing
 * stands for a refusal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Whitelist.h"
#include "textnorm/itn/testing/Cases.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr {
namespace {

using testing::TextCase;
using testing::nothing;
using testing::repeated;

// Small numbers alone, such as "cinq", are refused, yet a sign lets them through: "moins cinq" is
// "-5". "zero" comes back as the word itself. Hyphens carry meaning in parse: "dix-sept" is 17 and
// "trois-vingts" is 60, but the same words parted by blanks give nothing.
TEST(FrenchCardinal, ReadsSpokenNumbers) {
    const TextCase cases[] = {
        {"dix", "10"},
        {"onze", "11"},
        {"vingt", "20"},
        {"cent", "100"},
        {"mille", "1000"},
        {"cinq", nothing},
        {"une", nothing},
        {"zero", "zero"},
        {"vingt et un", "21"},
        {"vingt-et-un", "21"},
        {"soixante et onze", "71"},
        {"soixante-dix", "70"},
        {"quatre-vingts", "80"},
        {"quatre-vingt-dix-sept", "97"},
        {"trois-vingts", "60"},
        {"trois vingts", nothing},
        {"septante", "70"},
        {"huitante", "80"},
        {"octante", "80"},
        {"nonante", "90"},
        {"deux cents", "200"},
        {"deux cent", "200"},
        {"cent un", "101"},
        {"deux cent quatre-vingt", "280"},
        {"deux mille trois cent quarante-cinq", "2345"},
        {"un million deux cent mille", "1200000"},
        {"trois cents mille", "300000"},
        {"un milliard", "1000000000"},
        {"un billion", "1000000000000"},
        {"moins cinq", "-5"},
        {"moins vingt-deux", "-22"},
        {"moins vingt deux", nothing},
        {"vingt deux", nothing},
        {"dix sept", nothing},
        {"dix-sept", "17"},
        {"Vingt Et Un", "21"},
        {"mil", nothing},
        {"et vingt et", nothing},
        {"", nothing},
        // "et" joins "un" or "onze" to the tens; two numbers are no number.
        {"quatre-vingt-onze", "91"},
        {"trois et quatre", nothing},
        {"vingt et un et deux", nothing},
        {"cent trois cent", nothing},
        {"mille dix onze", nothing},
        {"deux mille trois mille", nothing},
    };
    testing::expect_cases(cardinal::parse, cases);
}

// A caller must lower the text first, since parse reads "Vingt Et Un" and this function does not.
// It must also handle zero itself: "zero" gives no value, just like a text that cannot be read.
TEST(FrenchCardinal, WordsToNumberWantsLowerCaseAndNeverGivesZero) {
    EXPECT_FALSE(cardinal::words_to_number("Vingt Et Un").has_value());
    EXPECT_FALSE(cardinal::words_to_number("zero").has_value());
    EXPECT_FALSE(cardinal::words_to_number(" - ").has_value());
    EXPECT_TRUE(cardinal::words_to_number("dix-huit") == int128(18));
}

// A word that is no number word ends the reading at once; "et" between number words and hyphens
// still read whole.
TEST(FrenchCardinal, WordsToNumberReadsWholeUnlessAWordIsForeign) {
    // "et" has to stand between two number words, so a leading or doubled one is refused.
    // "reunion" contains "un", but letters inside a longer word do not count. Unlike parse, this
    // reader takes "quatre vingts" without its hyphen.
    const std::pair<std::string_view, std::optional<int128>> cases[] = {
        {"vingt et un", 21},       {"vingt-et-un", 21},           {"soixante et onze", 71},
        {"quatre vingts", 80},     {"quatre-vingt-dix", 90},      {"et un", std::nullopt},
        {"un et et deux", std::nullopt}, {"deux cent reunion", std::nullopt}, {"reunion deux", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(cardinal::words_to_number(text), value) << text;
}

// Runs of "cent" or of scales are no one number: refused however long they run, before any product
// could wrap.
TEST(FrenchCardinal, OverflowGivesNothing) {
    // The lengths sit on both sides of the 128-bit limit, about 1.7 * 10^38: multiplied out, 19
    // times "cent" would be 10^38 and still fit, 20 times would be 10^40.
    EXPECT_EQ(cardinal::parse(repeated("cent", 19)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("cent", 20)), nothing);
    // The same edge reached with a scale: ten "cent" and a "trillions" of 10^18 would make 10^38,
    // eleven would make 10^40.
    EXPECT_EQ(cardinal::parse(repeated("cent", 10) + " trillions"), nothing);
    EXPECT_EQ(cardinal::parse(repeated("cent", 11) + " trillions"), nothing);
    EXPECT_EQ(cardinal::parse("neuf " + repeated("cent", 19)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("trillions", 100000)), nothing);
    // A proper number this large must still be read: 999 * 10^18 is beyond 64 bits but well within
    // 128.
    EXPECT_EQ(cardinal::parse("neuf cent quatre-vingt-dix-neuf trillions"), "999000000000000000000");
}

// These ask the table directly, without the case folding of whitelist::parse, so "Docteur" is not
// found here.
TEST(FrenchWhitelist, TitlesAndTheirRaisedLetters) {
    EXPECT_EQ(lookup(whitelist::WHITELIST, "madame"), "M\u1D50\u1D49");
    // "M" takes one byte and each of the two raised letters three, so 7 bytes hold 3 code points.
    EXPECT_EQ(lookup(whitelist::WHITELIST, "madame")->size(), 7u);
    EXPECT_EQ(code_point_count(*lookup(whitelist::WHITELIST, "madame")), 3u);
    EXPECT_EQ(lookup(whitelist::WHITELIST, "monsieur"), "M.");
    EXPECT_EQ(lookup(whitelist::WHITELIST, "docteures"), "D\u02B3\u1D49\u02E2");
    for (std::string_view no : {"Docteur", "docteurs", "mesdemoiselles"})
        EXPECT_FALSE(lookup(whitelist::WHITELIST, no).has_value()) << no;
}

}  // namespace
}  // namespace lexwright::itn::fr
