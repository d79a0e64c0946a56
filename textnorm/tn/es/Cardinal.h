#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "textnorm/tn/common/SmallFraction.h"

namespace lexwright::tn::es::cardinal {

// A small fraction ("1/2", "3/4") is read by the cardinal rule, the last of the chain.
inline constexpr FractionDenominators FRACTION_DENOMINATORS{{
    {"medio", "medios"}, {"tercio", "tercios"}, {"cuarto", "cuartos"}, {"quinto", "quintos"},
    {"sexto", "sextos"}, {"septimo", "septimos"}, {"octavo", "octavos"}, {"noveno", "novenos"},
    {"decimo", "decimos"}
}};
inline constexpr std::string_view FRACTION_ONE = "un";

// "1.234.567", "12 345", "-42": an optional leading "-", then digits in groups split by single
// blanks, no-break spaces, "," or "." (a blank followed by three digits).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::es::cardinal
