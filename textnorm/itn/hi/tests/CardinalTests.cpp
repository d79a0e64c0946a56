/*
 * Pins down how spoken Hindi number words become integers and how integers are written back in
 * Devanagari digits. Many cases go through number_of, which splits a phrase on whitespace and
 * hands the words to words_to_number, so word order, scales and fractions are checked together. An
 * empty optional means that no number was read and differs from zero, which has a word of its own.
 * The later tests cover the helpers around that core: punctuation splitting, clock formatting,
 * word classes and digit filtering.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/TimeHelpers.h"
#include "textnorm/itn/hi/WordFilters.h"
#include "textnorm/itn/testing/Cases.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi {
namespace {

using namespace cardinal;
using testing::repeated;

std::optional<std::int64_t> number_of(std::string_view text) { return words_to_number(split_whitespace(text)); }

TEST(HindiCardinal, WordValues) {
    struct Case {
        std::string_view word;
        std::optional<std::int64_t> value;
    };
    // Spelling variants share one value. Scale words such as सौ and fraction words such as ढाई
    // have no value here: scale_value answers for scales, and words_to_number works fractions out
    // in context.
    const Case cases[] = {
        {"शून्य", 0}, {"एक", 1}, {"पाँच", 5}, {"पांचो", 5}, {"छः", 6}, {"छे", 6}, {"अठाहरवीं", 18},
        {"पन्द्रह", 15}, {"निन्यानवें", 99}, {"उन्नासी", 79}, {"अड़तीस", 38}, {"सौ", std::nullopt},
        {"ढाई", std::nullopt}, {"लाख,", std::nullopt}, {"", std::nullopt}, {"ek", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(word_to_value(c.word), c.value) << c.word;
    EXPECT_EQ(scale_value("हज़ार"), 1000);
    EXPECT_EQ(scale_value("हजार"), 1000);
    EXPECT_EQ(scale_value("करोड़"), 10000000);
    EXPECT_EQ(scale_value("एक"), std::nullopt);
    EXPECT_TRUE(is_hi_number_word("अरब"));
    EXPECT_TRUE(is_hi_number_word("नौ"));
    EXPECT_FALSE(is_hi_number_word("डेढ़"));
    // Every value 0 to 99 has a word.
    std::vector<bool> seen(100);
    // Several words can carry the same value, so values are marked as seen rather than entries
    // counted. A value outside 0 to 99 would index past the vector.
    for (const auto& [word, value] : UNITS) seen[static_cast<std::size_t>(value)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 100);
}

TEST(HindiCardinal, SpokenNumbers) {
    struct Case {
        std::string_view words;
        std::optional<std::int64_t> value;
    };
    // A smaller number before a larger scale multiplies it, so सौ अरब is 100 × 10^9. A scale no
    // larger than the one before it is added, so हजार सौ is 1000 + 100 and अरब अरब is 2 × 10^9.
    // Fractions act on the scale: सवा दो सौ is 2.25 × 100 = 225 and पौने दो सौ is 1.75 × 100 =
    // 175. With no scale the result is still an integer, so साढ़े तीन gives 3 and the half is
    // gone.
    const Case cases[] = {
        {"सौ", 100},
        {"एक सौ", 100},
        {"हज़ार", 1000},
        {"करोड़", 10000000},
        {"अरब", 1000000000},
        {"सौ अरब", 100000000000},
        {"अरब अरब", 2000000000},
        {"दो करोड़ पचास लाख तीन हजार चार सौ बीस", 25003420},
        {"सौ हजार", 100000},
        {"हजार सौ", 1100},
        {"दो दो", std::nullopt},
        {"दो मीटर", std::nullopt},
        {"", std::nullopt},
        {"ढाई", std::nullopt},
        {"सवा", std::nullopt},
        {"ढाई सौ", 250},
        {"ढाई हजार", 2500},
        {"डेढ़ सौ", 150},
        {"सवा सौ", 125},
        {"सवा दो सौ", 225},
        {"साढ़े तीन सौ", 350},
        {"साढ़े तीन", 3},
        {"पौने दो सौ", 175},
        {"पौने तीन हजार", 2750},
        {"ढाई तीन", 4},
        {"उन्नीस सौ सैंतालीस", 1947},
    };
    for (const auto& c : cases) EXPECT_EQ(number_of(c.words), c.value) << c.words;
    // Of 1000 and 100 the smaller is returned. With no scale word the answer is 1, which changes
    // nothing when used as a multiplier.
    EXPECT_EQ(find_lowest_scale(split_whitespace("दो हजार तीन सौ")), 100);
    EXPECT_EQ(find_lowest_scale({}), 1);
}

// Stacked scales past 64 bits give nothing, never a wrapped value; long runs read in one pass.
TEST(HindiCardinal, OverflowGivesNothing) {
    // 99 × 10^3 × 10^7 × 10^9 is 9.9 × 10^20, past the int64 limit of about 9.22 × 10^18.
    EXPECT_EQ(number_of("निन्यानवे हजार करोड़ अरब"), std::nullopt);
    // 9 × 10^18 still fits, while ten hundreds in the next case make 10^19 and do not, so the two
    // cases bracket the limit.
    EXPECT_EQ(number_of("नौ सौ करोड़ अरब"), 9000000000000000000);
    EXPECT_EQ(number_of("दस सौ करोड़ अरब"), std::nullopt);
    EXPECT_EQ(number_of("ढाई दस सौ करोड़ अरब"), std::nullopt);
    EXPECT_EQ(number_of(repeated("अरब", 9)), 9000000000);
    // 10,000 repeats of 10^9 add up to 10^13. Equal scales add rather than multiply, so even this
    // run stays in range.
    EXPECT_EQ(number_of(repeated("अरब", 10000000 / 1000)), 10000000000000);
    EXPECT_EQ(number_of(repeated("सौ", 50000)), 5000000);
}

TEST(HindiCardinal, DevanagariDigits) {
    EXPECT_EQ(to_devanagari(0), "०");
    EXPECT_EQ(to_devanagari(-5), "-५");
    EXPECT_EQ(to_devanagari(1947), "१९४७");
    // The magnitude of INT64_MIN does not fit in an int64, so negating the value before taking its
    // digits would overflow.
    EXPECT_EQ(to_devanagari(INT64_MIN), "-९२२३३७२०३६८५४७७५८०८");
    EXPECT_EQ(to_devanagari_str("12:30"), "१२:३०");
    // An invalid byte passes through and the digit after it is still converted. The literal is
    // split because \xFF9 would be read as a single hex escape.
    EXPECT_EQ(to_devanagari_str("a\xFF" "9"), "a\xFF" "९");
    EXPECT_EQ(to_devanagari_digit(7), "७");
    EXPECT_EQ(to_devanagari_digit(10), "");
    std::string out = "x";
    const std::int64_t digits[] = {1, 0, 9};
    // Digits are appended, so what the string already holds stays in front.
    digits_to_devanagari(digits, out);
    EXPECT_EQ(out, "x१०९");
}

TEST(HindiCardinal, TrailingPunctuation) {
    using P = std::pair<std::string_view, std::string_view>;
    EXPECT_EQ(split_trailing_punctuation("लाख,"), (P{"लाख", ","}));
    EXPECT_EQ(split_trailing_punctuation("लाख"), (P{"लाख", ""}));
    // At most one mark is split off, so the question mark stays with the word. The danda in the
    // next case is not split at all.
    EXPECT_EQ(split_trailing_punctuation("सौ?!"), (P{"सौ?", "!"}));
    EXPECT_EQ(split_trailing_punctuation("सौ।"), (P{"सौ।", ""}));
    EXPECT_EQ(split_trailing_punctuation(""), (P{"", ""}));
    const std::vector<std::string_view> words{"दो.", "सौ"};
    EXPECT_EQ(split_words_punctuation(words), (std::vector<P>{{"दो", "."}, {"सौ", ""}}));
}

TEST(HindiTimeHelpers, FormatsAndWordTests) {
    // Minutes and seconds are padded to two digits, the hour is not. Seconds of 0 are written as
    // ००, while an absent value drops the field.
    EXPECT_EQ(format_hindi_time(9, 5, std::nullopt), "९:०५");
    EXPECT_EQ(format_hindi_time(14, 30, 0), "१४:३०:००");
    EXPECT_EQ(format_hindi_time(0, 0, std::nullopt), "०:००");
    EXPECT_EQ(format_hindi_time(23, 59, 59), "२३:५९:५९");
    EXPECT_EQ(format_hindi_time_part(123), "१२३");
    EXPECT_TRUE(is_hindi_minute_word("मिनट"));
    EXPECT_FALSE(is_hindi_minute_word("मिनटों"));
    EXPECT_FALSE(is_hindi_minute_word("मिनिट"));
    EXPECT_TRUE(is_hindi_second_word("सेकंड"));
    EXPECT_TRUE(is_hindi_second_word("सेकण्ड"));
    EXPECT_FALSE(is_hindi_second_word("सेकेंड"));
    EXPECT_TRUE(is_hindi_unit_word("घंटे"));
    // Matching is on exact forms: घंटे is a unit word and घंटा is not.
    EXPECT_FALSE(is_hindi_unit_word("घंटा"));
    EXPECT_TRUE(is_hindi_unit_word("महीना"));
    EXPECT_TRUE(is_hindi_unit_word("महीने"));
    EXPECT_TRUE(is_hindi_unit_word("एकड़"));
    EXPECT_FALSE(is_hindi_unit_word("किलो"));
    for (auto test : {is_hindi_minute_word, is_hindi_second_word, is_hindi_unit_word}) EXPECT_FALSE(test(""));
    EXPECT_TRUE(is_hindi_digit_word("नौ"));
    EXPECT_FALSE(is_hindi_digit_word("दस"));
    EXPECT_FALSE(is_hindi_digit_word("सौ"));
}

TEST(HindiWordFilters, SingleDigitValues) {
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(single_digit_values(split_whitespace("एक दो")), (V{1, 2}));
    // दस is a number but no single digit, so it is skipped and reading goes on to एक.
    EXPECT_EQ(single_digit_values(split_whitespace("दो दस एक")), (V{2, 1}));
    EXPECT_EQ(single_digit_values(split_whitespace("दो मीटर शून्य")), (V{2, 0}));
    EXPECT_EQ(single_digit_values({}), V{});
}

}  // namespace
}  // namespace lexwright::itn::hi
