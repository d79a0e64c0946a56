#pragma once
// French spoken times of day: "trois heures vingt" gives "3 h 20", "sept heures du soir" gives
// "19 h", "midi moins le quart" gives "11 h 45".

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::fr::time {

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::fr::time
