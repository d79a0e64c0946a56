#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::en::telephone {

// Emergency and service numbers, said digit by digit where they stand alone ("911").
inline constexpr std::array<std::string_view, 8> SERVICE_NUMBERS{"911", "999", "112", "000", "111", "311", "411", "988"};
// Words after which a number is a code, said digit by digit ("ZIP code 90210"); matched in lower case.
inline constexpr std::array<std::string_view, 8> CODE_WORDS{"zip", "code", "pin", "extension", "ext.", "ext",
                                                             "account", "order"};
// Words after which a number is said in pairs ("flight UA857" is "flight U A eight fifty seven").
inline constexpr std::array<std::string_view, 4> PAIR_WORDS{"flight", "room", "gate", "platform"};

// "(555) 123-4567", "+44 20 7946 0958": digit groups read digit by digit, joined by ", ";
// "1-800-CALL-NOW": digit parts read as numbers, letter parts copied. Also numbers that are
// codes: a service number ("911"), a bare run of ten digits in the groups of a telephone number
// and one of eleven or more digit by digit, a number after a code word digit by digit, and one
// after a pair word in pairs, its letters one by one.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::telephone
