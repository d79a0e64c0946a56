#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/tn/common/Regnal.h"

namespace lexwright::tn::fr::ordinal {

// Monarchs and popes, whose roman numeral is read as the cardinal ("Louis XIV" "louis quatorze"),
// the first as "premier" ("François Ier"), a queen's as "premiere" ("Marie Ire").
inline constexpr std::array<RegnalName, 37> REGNAL_NAMES{{
    {"Louis"},       {"Louis-Philippe"},       {"Henri"},      {"Charles"},     {"Fran\u00E7ois"}, {"Philippe"}, {"Napol\u00E9on"},
    {"Jean"},        {"Jean-Paul"},  {"Paul"},        {"Pie"},            {"Beno\u00EEt"}, {"Gr\u00E9goire"},
    {"L\u00E9on"},  {"Cl\u00E9ment"}, {"Innocent"}, {"Urbain"},         {"Alexandre"}, {"Sixte"},
    {"Guillaume"},   {"\u00C9douard"}, {"Richard"},  {"Robert"},         {"Pierre"},    {"Fr\u00E9d\u00E9ric"},
    {"Georges"},     {"Jacques"},    {"L\u00E9opold"}, {"Albert"},       {"Baudouin"},  {"Rainier"},
    {"\u00C9lisabeth", true}, {"Marie", true}, {"Catherine", true}, {"Isabelle", true}, {"Jeanne", true},
    {"Victoria", true},
}};

// The words of a monarch's numeral of `value` (1 to kLargestRegnal): the cardinal, "premier" or a
// queen's "premiere" for 1.
std::string regnal_words(std::uint32_t value, bool feminine);

// "1er", "1re", "2nd", "3e", "4eme", "21e": digits and an ordinal ending without accents. A roman
// numeral I to XXXIX after a monarch's name, the first also as "Ier" or a queen's "Ire" (above).
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::fr::ordinal
