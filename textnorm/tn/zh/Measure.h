#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/tn/common/Units.h"

namespace lexwright::tn::zh::measure {

struct UnitInfo {
    std::string_view spoken;
};

// The Mandarin unit table: symbols matched exactly, case and all; no plurals, and "%" has a shape
// of its own.
inline constexpr std::array<std::pair<std::string_view, UnitInfo>, 34> UNITS{{
    {"mm", {"haomi"}},
    {"cm", {"limi"}},
    {"m", {"mi"}},
    {"km", {"gongli"}},
    {"in", {"yingcun"}},
    {"ft", {"yingchi"}},
    {"mi", {"yingli"}},
    {"mg", {"haoke"}},
    {"g", {"ke"}},
    {"kg", {"gongjin"}},
    {"lb", {"bang"}},
    {"oz", {"angsi"}},
    {"t", {"dun"}},
    {"ml", {"haosheng"}},
    {"l", {"sheng"}},
    {"L", {"sheng"}},
    {"km/h", {"gongli mei xiaoshi"}},
    {"mph", {"yingli mei xiaoshi"}},
    {"m/s", {"mi mei miao"}},
    {"s", {"miao"}},
    {"sec", {"miao"}},
    {"min", {"fenzhong"}},
    {"h", {"xiaoshi"}},
    {"hr", {"xiaoshi"}},
    {"\u00B0C", {"sheshidu"}},
    {"\u00B0F", {"huashidu"}},
    {"KB", {"qianzi jie"}},
    {"MB", {"zhaozi jie"}},
    {"GB", {"jizi jie"}},
    {"TB", {"taizi jie"}},
    {"Hz", {"hezi"}},
    {"kHz", {"qianhezi"}},
    {"MHz", {"zhaohezi"}},
    {"GHz", {"jihezi"}},
}};

// The symbol ends the text, alone or after a blank, or after an ASCII digit when it is not one
// letter: "5 m", "5km", but not "5m".
using lexwright::tn::unit_matches;

// "5 km", "3.5kg", "-10°C", "50%", "-1.5%": a number of sign, digits, "." and blanks, then a unit,
// or a percentage.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::zh::measure
