#pragma once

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

// "42", "1.000.000", "1 000 000", "-5": an optional leading "-", then digits in groups of three
// split by "." or single blanks. "1,5" is a decimal and "3 4" two numbers: neither is a cardinal.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::cardinal
