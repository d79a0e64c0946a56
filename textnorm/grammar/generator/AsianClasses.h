#pragma once
// The Hindi, Japanese and Chinese classes of the grammar path. Each writes the spoken words of one
// written form, every word with a blank before it (the driver trims); the words come from the rule
// path's tables, so both paths speak alike.

#include "textnorm/grammar/generator/AsianTables.h"
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/Members.h"
#include "textnorm/grammar/generator/TelephoneClass.h"

#include <functional>
#include <string>
#include <vector>

namespace lexwright::grammargen {

// Pieces the three languages share.
// Each digit as its word.
Grammar digit_words(const std::vector<std::string>& words);
// The words of a digit run that no mark separates from the classes' text: leading zeros allowed,
// at most `significant` digits after them.
Grammar digits_up_to(int significant);
// Digit runs split by single "," or "." (free lengths) or by a blank or no-break space before
// exactly three digits, as written to their digits.
Grammar grouped_digits();
// The integer part of a number where "," groups thousands: plain digits, or groups of three after
// "," (the first group one to three digits, not starting with "0") or after blanks, as written to
// its digits.
Grammar measure_integer();
// Digit strings (leading zeros allowed) whose value is lo to hi, each spoken.
Grammar value_map(int lo, int hi, const std::function<std::string(int)>& spoken);
// A number reading: leading zeros passed over, the significant digits (at most 18) read by
// `significant`, and a run of zeros as `zeroWord`.
Grammar number_reading(const Grammar& significant, const std::string& zeroWord);
// The cardinal rules' reading: an optional "-" (blanks after it allowed) spoken as `minus`, then
// grouped digits read by `number`.
Grammar grouped_cardinal(const std::string& minus, const Grammar& number);
// A decimal with one point and no grouping ("12.5", ".5", "-3.75") and an optional scale word
// after it, spoken as written: the integer by `number` (`zeroWord` when there is none), `point`,
// the fraction digit by digit.
Grammar point_decimal(const Grammar& number, const std::string& zeroWord, const std::string& minus, const std::string& point,
                      const std::vector<std::string>& digits, const std::vector<std::string>& scales);
// A number whose one comma groups nothing and so is its decimal mark ("1,5", "1234,5", "0,123",
// ",5"): the integer by `number` (`zeroWord` when there is none), `point`, the fraction digit by
// digit.
Grammar lone_comma_decimal(const Grammar& number, const std::string& zeroWord, const std::string& point,
                           const std::vector<std::string>& digits);
// A unit of the table after `number`: after blanks, or straight after the number for a unit that
// is not one letter; spoken in the singular or the plural.
Grammar number_and_unit(const std::vector<UnitWords>& units, const Grammar& number, bool plural);
// Electronic addresses, read as the shared rule reads them.
Grammar address_words(const AddressWords& w);

// The fractions the cardinal rule reads ("3/4"), each to its words.
Grammar fraction_words(const FractionWords& fractions);

// The extra cost of a date's day written without its marker ("3月5"), below any token's.
inline constexpr float kUnmarkedDay = 0.001f;

// A date written month, day, year as a token with those three fields, and the verbaliser that
// speaks such a token year first: the driver tries the fields in every order.
Grammar date_fields(const Grammar& month, const Grammar& day, const Grammar& year);
Grammar year_first_date_verbalizer();

// Digit strings (leading zeros allowed) to number words, up to 18 significant digits.
Grammar hi_number(const HindiWords& w);
Grammar ja_number(const JapaneseWords& w);
Grammar zh_number(const ChineseWords& w);

Grammar hi_cardinal_words(const HindiWords& w);
Grammar hi_ordinal_words(const HindiWords& w);
Grammar hi_decimal_words(const HindiWords& w);
Grammar hi_money_words(const HindiWords& w);
// Amounts grouped by several "." ("₹1.000.000"): tokens whose digits the verbaliser reads.
Grammar hi_money_point_grouped_tokens(const HindiWords& w);
Grammar hi_money_point_grouped_verbalizer(const HindiWords& w);
Grammar hi_date_words(const HindiWords& w);
Grammar hi_time_words(const HindiWords& w);
Grammar hi_measure_words(const HindiWords& w);
Grammar hi_electronic_words(const HindiWords& w);
Grammar hi_telephone_words(const HindiWords& w);

Grammar ja_cardinal_words(const JapaneseWords& w);
Grammar ja_ordinal_words(const JapaneseWords& w);
Grammar ja_decimal_words(const JapaneseWords& w);
Grammar ja_money_words(const JapaneseWords& w);
Grammar ja_date_words(const JapaneseWords& w);
Grammar ja_date_with_year_last(const JapaneseWords& w);
Grammar ja_time_words(const JapaneseWords& w);
Grammar ja_measure_words(const JapaneseWords& w);
Grammar ja_electronic_words(const JapaneseWords& w);
Grammar ja_telephone_words(const JapaneseWords& w);

Grammar zh_cardinal_words(const ChineseWords& w);
Grammar zh_ordinal_words(const ChineseWords& w);
Grammar zh_decimal_words(const ChineseWords& w);
Grammar zh_money_words(const ChineseWords& w);
Grammar zh_date_words(const ChineseWords& w);
Grammar zh_date_with_year_last(const ChineseWords& w);
Grammar zh_time_words(const ChineseWords& w);
Grammar zh_measure_words(const ChineseWords& w);
Grammar zh_electronic_words(const ChineseWords& w);
Grammar zh_telephone_words(const ChineseWords& w);

// The classes of a language in the order its rules are tried, each costing a little more than the
// one before and all less than a name token, so a text two classes read goes to the first.
// `tokens`, when it has a start, are whole tokens of the class with fields of their own, which
// `verbalizer` speaks.
struct ClassGrammar {
    const char* name;
    Grammar words;
    Grammar tokens = Grammar();
    Grammar verbalizer = Grammar();
};
Grammar ordered_classes(const std::vector<ClassGrammar>& classes);
Grammar ordered_verbalizer(const std::vector<ClassGrammar>& classes);

}  // namespace lexwright::grammargen
