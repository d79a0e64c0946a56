#pragma once
// The English month names with their numbers; every date rule that reads English month names
// reads this one list.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace lexwright::tn {

inline constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> MONTHS_EN{{
    {"january", 1}, {"february", 2}, {"march", 3}, {"april", 4}, {"may", 5}, {"june", 6},
    {"july", 7}, {"august", 8}, {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
}};

}  // namespace lexwright::tn
