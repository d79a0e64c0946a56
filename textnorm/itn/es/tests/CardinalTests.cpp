/*
 * Checks the reading of spoken Spanish whole numbers at three levels: a phrase to written text,
 * words to one 128-bit value, and one word to one digit. The text level leaves small numbers as
 * words and also handles a minus sign, "entre ... y ..." ranges and a leading comma, while the
 * value level gives a number or nothing. The last tests cover refusal of heaped scales and the
 * filter that removes "y".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/es/WordFilters.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::es {
namespace {

using testing::TextCase;
using testing::nothing;
using testing::repeated;

// A lone number below ten stays a word ("nueve"), except "un", which gives "1"; ten and above
// become digits. After "menos" or inside a range small numbers are written as digits as well:
// "entre cinco y diez" gives "entre 5 y 10". Case is ignored but accents count, so "Dieciséis"
// reads as 16 and "dieciseis" as nothing. A scale word with no count before it stands for one of
// itself: "millones" gives 1000000.
TEST(SpanishCardinal, ReadsSpokenNumbers) {
    const TextCase cases[] = {
        {"cero", "cero"},
        {"un", "1"},
        {"uno", "uno"},
        {"nueve", "nueve"},
        {"veintiún mil", "21000"},
        {"ciento uno", "101"},
        {"mil novecientos noventa y nueve", "1999"},
        {"mil millones", "1000000000"},
        {"dos billones", "2000000000000"},
        {"un cuatrillón", "1000000000000000000000000"},
        {"menos cinco", "-5"},
        {"menos", nothing},
        {"entre cinco y diez", "entre 5 y 10"},
        {"entre veinte y treinta", "entre 20 y 30"},
        {"entre cinco", nothing},
        {"entre cinco y nada", nothing},
        {", veinte", ", 20"},
        {", dos", ", dos"},
        {"uno dos tres cuatro", nothing},
        {"veinte treinta cuarenta cincuenta", nothing},
        {"veinte treinta", nothing},
        {"millones", "1000000"},
        {"mil", "1000"},
        {"hola mundo", nothing},
        {"dieciseis", nothing},
        {"Dieciséis", "16"},
        {"dos millones trescientos mil", "2300000"},
        {"dos mil millones", "2000000000"},
        {"ciento y uno", "101"},
        {"tres mil billones", "3000000000000000"},
        {"mil trillones", "1000000000000000000000"},
        {"", nothing},
    };
    testing::expect_cases(cardinal::parse, cases);
}

// Zero is a real value, distinct from the empty optional that means no number; a second "cero"
// makes the text two numbers.
TEST(SpanishCardinal, WordsToNumberAndDigits) {
    EXPECT_TRUE(cardinal::words_to_number("cero") == int128(0));
    EXPECT_FALSE(cardinal::words_to_number("cero cero").has_value());
}

// "y" joins the tens to a unit or follows a hundred; any other pair of words adding to one place is
// two numbers, and their sum would be neither.
TEST(SpanishCardinal, WordsToNumberReadsOneNumberOnly) {
    // In "cinco mil trescientos millones" the scale applies to everything before it: 5 × 1000 +
    // 300 = 5300, then 5300 × 1000000 = 5300000000. By contrast, "dos mil tres mil" fills the
    // thousands twice and is refused.
    const struct {
        std::string_view text;
        std::optional<int128> value;
    } rows[] = {
        {"veinte ciento", std::nullopt},
        {"dos tres", std::nullopt},
        {"tres y cuatro", std::nullopt},
        {"diez y once", std::nullopt},
        {"treinta y cinco y dos", std::nullopt},
        {"doscientos trescientos", std::nullopt},
        {"dos mil tres mil", std::nullopt},
        {"y cinco", std::nullopt},
        {"treinta y cinco", int128(35)},
        {"ciento y uno", int128(101)},
        {"mil novecientos noventa y nueve", int128(1999)},
        {"dos millones trescientos mil", int128(2300000)},
        {"cinco mil trescientos millones", int128(5300000000)},
        {"dos mil millones", int128(2000000000)},
    };
    for (const auto& row : rows) EXPECT_EQ(cardinal::words_to_number(row.text), row.value) << row.text;
}

// Only words for a single digit have a digit value, so "diez" gives nothing here although it is a
// number. "y" alone and the unaccented "millon" are not numbers either.
TEST(SpanishCardinal, WordToDigit) {
    EXPECT_FALSE(cardinal::words_to_number("y").has_value());
    EXPECT_FALSE(cardinal::words_to_number("millon").has_value());
    EXPECT_EQ(cardinal::word_to_digit("un"), 1);
    EXPECT_EQ(cardinal::word_to_digit("una"), 1);
    EXPECT_EQ(cardinal::word_to_digit("cero"), 0);
    EXPECT_EQ(cardinal::word_to_digit("nueve"), 9);
    EXPECT_EQ(cardinal::word_to_digit("diez"), std::nullopt);
    EXPECT_EQ(cardinal::word_to_digit("veintiún"), std::nullopt);
}

// A word no table knows ends the reading at once, also where it touches a "mil millones" pair;
// pairs, "y" and other white space still read whole.
TEST(SpanishCardinal, WordsToNumberReadsWholeUnlessAWordIsForeign) {
    // The no-break space separates words like a blank. Its escape takes exactly four hex digits,
    // so the "d" of "doscientos" is not swallowed by it. The "xmil" and "millonesx" rows check
    // that a "mil millones" pair counts only when it starts and ends on word boundaries.
    const std::pair<std::string_view, std::optional<int128>> cases[] = {
        {"tres mil millones", int128(3000000000)}, {"treinta y tres", 33},
        {"mil\u00A0doscientos", 1200},             {" cero ", 0},
        {"xmil millones", std::nullopt},           {"tres mil millonesx", std::nullopt},
        {"reunion tres", std::nullopt},            {"tres reunion", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(cardinal::words_to_number(text), value) << text;
}

// Heaped scales and runs of numbers are no one number: refused however long they run, before any
// product could wrap.
TEST(SpanishCardinal, OverflowGivesNothing) {
    // The accepted values stay far below the 128-bit limit of about 1.7 × 10^38: "cien
    // cuatrillones" is 100 × 10^24 = 10^26. The refused pairs straddle that limit. Multiplied out,
    // four "mil" before "cuatrillones" would give 10^38, which fits, and five would give 10^41,
    // which does not; twelve and thirteen "mil" after "cien" give the same two products. Both
    // sides must be refused, so the refusal cannot rest on overflow alone.
    EXPECT_EQ(cardinal::parse("cien cuatrillones"), "100000000000000000000000000");
    EXPECT_EQ(cardinal::parse("novecientos noventa y nueve mil cuatrillones"), "999000000000000000000000000000");
    EXPECT_EQ(cardinal::parse("cien " + repeated("mil", 4) + " cuatrillones"), nothing);
    EXPECT_EQ(cardinal::parse("cien " + repeated("mil", 5) + " cuatrillones"), nothing);
    EXPECT_EQ(cardinal::parse("cien " + repeated("mil", 12)), nothing);
    EXPECT_EQ(cardinal::parse("cien " + repeated("mil", 13)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("cuatrillones", 100000)), nothing);
    EXPECT_EQ(cardinal::parse(repeated("novecientos", 100000)), nothing);
}

TEST(SpanishWordFilters, DropExactlyY) {
    using V = std::vector<std::string_view>;
    const V words{"veinte", "y", "uno"};
    EXPECT_EQ(collect_es_number_words(words), (V{"veinte", "uno"}));
    EXPECT_EQ(collect_es_number_words(V{"y"}), V{});
    EXPECT_EQ(collect_words_filtered("cien  y   dos"), (V{"cien", "dos"}));
    EXPECT_EQ(collect_words_filtered(" \t \t"), V{});
    // Neither a capital letter nor an attached comma matches the exact word "y", so all three
    // words are kept.
    EXPECT_EQ(collect_words_filtered("Y ya y,"), (V{"Y", "ya", "y,"}));
}

}  // namespace
}  // namespace lexwright::itn::es
