/*
 * Checks the wording of money amounts and, below them, the helpers that turn pieces of electronic
 * addresses into words. The money cases go through the parser as a whole. The address helpers are
 * called directly, so their flags, empty pieces and unknown characters can be tested without a
 * full address around them. Some helpers return new lists, while the one for file extensions
 * changes the caller's list in place.
 */
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/testing/RuleCases.h"

namespace lexwright::tn::en::testing {

using namespace lexwright::tn::testing;
namespace {

// Amounts written with a sign before or after the number share their wording, and a minus must
// touch what follows it: -$5 is read, - $5 is not. Scale letters work in either case, but the
// written word must be lower case, so $5 Million is refused.
TEST(EnglishMoney, Examples) {
    // One or two decimals become small coins, with one digit counting as tens: $1.5 is one dollar
    // fifty cents. Three or more are read digit by digit, as in $1.125. A zero whole part is left
    // out when there are cents, but $0.00 keeps zero dollars. A bare final point stays in the
    // answer. The whole part may reach 9,223,372,036,854,775,807, and one more is refused. Here
    // $1,005 takes an and, unlike 1001 in number_to_words_and.
    const Case cases[] = {
        {"$5", "five dollars"},
        {"50\u00A2", "fifty cents"},
        {"1\u00A2", "one cent"},
        {"-5\u00A2", "minus five cents"},
        {"5.5\u00A2", nothing},
        // An article and an amount before the thing it names: the currency in the singular.
        {"a $100 bill", "a one hundred dollar bill"},
        {"an \u20AC80 ticket", "an eighty euro ticket"},
        {"a $1.50 fee", nothing},
        {"a $100 Bill", nothing},
        {"the $100 bill", nothing},
        {"$1.50", "one dollar fifty cents"},
        {"\u00A32.5m", "two point five million pounds"},
        {"$15/hr", "fifteen dollars per hour"},
        {"$15 / hr", "fifteen dollars per hour"},
        {"US$5", "five us dollars"},
        {"\u20AC1", "one euro"},
        {"\u00A30.01", "one penny"},
        {"\u00A30.02", "two pence"},
        {"\u00A5500", "five hundred yen"},
        {"\u20A91000", "one thousand won"},
        {"$105", "one hundred and five dollars"},
        {"$1,005", "one thousand and five dollars"},
        {"$1,234.56", "one thousand two hundred and thirty four dollars fifty six cents"},
        {"$5M", "five million dollars"},
        {"$5 million", "five million dollars"},
        {"$1m", "one million dollars"},
        {"$1.5k", "one point five thousand dollars"},
        {"$2.75b", "two point seven five billion dollars"},
        {"$1,500k", "one thousand five hundred thousand dollars"},
        {"$1", "one dollar"},
        {"$0", "zero dollars"},
        {"$1,205", "one thousand two hundred and five dollars"},
        {"$1.125", "one point one two five dollars"},
        {"$1.1250", "one point one two five zero dollars"},
        {"$.125", "point one two five dollars"},
        {"$1.5", "one dollar fifty cents"},
        {"$1.05", "one dollar five cents"},
        {"$2.01", "two dollars one cent"},
        {"$5.00", "five dollars"},
        {"$0.50", "fifty cents"},
        {"$.5", "fifty cents"},
        {"$0.00", "zero dollars"},
        {"$5.", "five dollars."},
        {"$0.", "zero dollars."},
        {"$.", nothing},
        {"$1.01/mo", "one dollar one cent per month"},
        {"$5 Million", nothing},
        {"$.5m", nothing},
        {"$15/day", nothing},
        {"$15/HR", nothing},
        {"$", nothing},
        {"$abc", nothing},
        {"$5-6", nothing},
        {"5", nothing},
        {"5$", "five dollars"},
        {"5 \u20AC", "five euros"},
        {"1 \u20AC", "one euro"},
        {"2.50\u20AC", "two euros fifty cents"},
        {"3 billion \u20AC", "three billion euros"},
        {"-5 \u20AC", "minus five euros"},
        {"-$5", "minus five dollars"},
        {"-\u00A31.50", "minus one pound fifty pence"},
        {"- $5", nothing},
        {"--$5", nothing},
        {"-5", nothing},
        {"\u20AC", nothing},
        {"a \u20AC", nothing},
        {"5 dollars", nothing},
        {"$1.2.3", nothing},
        {"$1.2.3m", nothing},
        {"$5.m", nothing},
        {"$9223372036854775808", nothing},
        {"$9,223,372,036,854,775,807", "nine quintillion two hundred twenty three quadrillion three hundred "
                                       "seventy two trillion thirty six billion eight hundred fifty four million "
                                       "seven hundred seventy five thousand eight hundred and seven dollars"},
        {"", nothing},
    };
    expect_cases(money::parse, cases);
}

using electronic::label_to_words;

TEST(EnglishElectronicWords, LabelWordsUnderBothFlags) {
    struct Row {
        std::string_view label;
        // With full alone, a label made wholly of known members is split and brand names are
        // capitalised. With last alone, two-letter labels go to capitals: in becomes IN, but int
        // stays. With both, the label is capitalised whole and not split, except that com stays as
        // it is.
        bool full, last;
        std::string_view spoken;
    };
    // Renaming comes before capitals, so JPG gives jpeg even with both flags set. Labels holding
    // digits or symbols are cut into runs: abc123 gives abc and then three digit words. A
    // character with no word, such as the exclamation mark, is dropped. An empty label gives empty
    // text.
    const Row rows[] = {
        {"viduzadeveloper", true, false, "VIDUZA developer"},
        {"earlyaccess", true, false, "early access"},
        {"EarlyAccess", true, false, "early access"},
        {"developer", true, false, "developer"},  // one member only: not split
        {"viduzadeveloper", false, false, "viduzadeveloper"},
        {"viduzadeveloper", true, true, "VIDUZADEVELOPER"},
        {"earlyaccessx", true, false, "earlyaccessx"},  // does not split completely
        {"http", false, false, "HTTP"},
        {"www", true, false, "WWW"},
        {"jpg", false, false, "jpeg"},
        {"JPG", true, true, "jpeg"},  // renamed before any capitals
        {"zize", true, false, "ZIZE"},
        {"zize", false, false, "zize"},
        {"uk", false, true, "UK"},
        {"uk", true, false, "UK"},
        {"uk", false, false, "uk"},
        {"in", false, true, "IN"},
        {"int", false, true, "int"},
        {"com", true, true, "com"},
        {"Example", true, false, "example"},
        {"xyz", true, true, "XYZ"},
        {"xyz", false, true, "xyz"},
        {"", true, true, ""},
        {"abc123", false, false, "abc one two three"},
        {"a&b+c-d_e~f", false, false, "a ampersand b plus c dash d underscore e tilde f"},
        {"zize2", true, true, "ZIZE two"},  // a letter run inside a mixed label is never a last label
        {"x\u00E9y!", false, false, "x\u00E9y"},  // letters beyond ASCII keep their word whole
        {"stra\u00DFe2", true, true, "stra\u00DFe two"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(label_to_words(r.label, r.full, r.last), r.spoken) << r.label << " " << r.full << r.last;
}

TEST(EnglishElectronicWords, AddressPieces) {
    using electronic::host_label_words;
    using electronic::local_part_label_words;
    using V = std::vector<std::string>;
    // Empty labels are kept as empty entries, so a..b gives three pieces and the position of each
    // dot isn't lost. The parentheses around the expected list are needed because the macro would
    // otherwise split it at its commas.
    EXPECT_EQ(local_part_label_words("a..b"), (V{"a", "", "b"}));
    EXPECT_EQ(local_part_label_words("a."), (V{"a", ""}));
    EXPECT_EQ(local_part_label_words("first"), (V{"first"}));
    EXPECT_EQ(local_part_label_words("earlyaccess.team"), (V{"early access", "team"}));
    EXPECT_EQ(host_label_words({"www", "example", "com"}, false), (V{"WWW", "example", "com"}));
    EXPECT_EQ(host_label_words({"example", "co", "uk"}, true), (V{"example", "co", "UK"}));
    // A host with a single label has that label as its last, so the flag capitalises it whole.
    EXPECT_EQ(host_label_words({"localhost"}, true), (V{"LOCALHOST"}));
    EXPECT_EQ(host_label_words({"example", "", "com"}, false), (V{"example", "", "com"}));
    EXPECT_EQ(host_label_words({}, false), V{});

    using W = std::vector<std::string_view>;
    // One entry comes back for each character, not each byte: the accented letter takes two bytes
    // in UTF-8 but yields a single empty word.
    EXPECT_EQ(electronic::collect_table_words("007"), (W{"zero", "zero", "seven"}));
    EXPECT_EQ(electronic::collect_table_words("1"), (W{"one"}));
    EXPECT_EQ(electronic::collect_table_words("4\u00E9"), (W{"four", ""}));
}

TEST(EnglishElectronicWords, WordMappings) {
    using V = std::vector<std::string>;
    // Matching depends on case: zize and dud are raised to capitals, while Voz passes through as
    // written.
    EXPECT_EQ(electronic::upper_case_brand_words({"zize", "ZIZE", "Voz", "dud", "other"}),
              (V{"ZIZE", "ZIZE", "Voz", "DUD", "other"}));
    EXPECT_EQ(electronic::upper_case_brand_words({}), V{});
    // A character that is no digit leaves an empty word between two separators, hence the double
    // space for 4a2. This differs from spell_digits, which skips it.
    EXPECT_EQ(electronic::spell_digit_groups({"42", "4a2", ""}), (V{"four two", "four  two", ""}));
    EXPECT_EQ(electronic::spell_digit_groups({}), V{});

    V path{"index", "dot", "html"};
    // Changes the last word of the list in place, so the list must be a named variable. For jpg
    // the word stays as it is: the change to jpeg belongs to label_to_words.
    electronic::upper_case_extension(path);
    EXPECT_EQ(path.back(), "HTML");
    V picture{"photo", "dot", "jpg"};
    electronic::upper_case_extension(picture);
    EXPECT_EQ(picture.back(), "jpg");
}

}  // namespace
}  // namespace lexwright::tn::en::testing
