#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/tn/common/SmallFraction.h"

namespace lexwright::tn::de::cardinal {

// A small fraction ("1/2", "3/4") is read by the cardinal rule, the last of the chain.
inline constexpr FractionDenominators FRACTION_DENOMINATORS{{
    {"halb", "halbe"}, {"drittel", "drittel"}, {"viertel", "viertel"}, {"fuenftel", "fuenftel"},
    {"sechstel", "sechstel"}, {"siebtel", "siebtel"}, {"achtel", "achtel"}, {"neuntel", "neuntel"},
    {"zehntel", "zehntel"}
}};
inline constexpr std::string_view FRACTION_ONE = "ein";

// The words after which a four-digit number from 1100 to 1999 is a year ("im Jahr 1987", "seit 1987").
inline constexpr std::array<std::string_view, 6> YEAR_WORDS_BEFORE{"im jahr", "seit", "bis", "ab", "um", "von"};

// 1100 to 1999 written as four digits: what may be a year.
std::optional<std::uint32_t> year_value(std::string_view word);

// "42", "1.000.000", "1 000 000", "-5": an optional leading "-", then digits in groups of three
// split by "." or single blanks. "1,5" is a decimal and "3 4" two numbers: neither is a cardinal.
// A year is read in hundreds after one of YEAR_WORDS_BEFORE ("seit 1987" "seit
// neunzehnhundertsiebenundachtzig"), before a "," ("1987,") and before a lower-case word ("1987
// geboren"); before a capitalised noun it stays a cardinal ("1500 Buecher"). Two or more digits
// starting with "0" are a code, read digit by digit ("01067" "null eins null sechs sieben").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::cardinal
