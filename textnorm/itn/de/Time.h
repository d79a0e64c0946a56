#pragma once
// German spoken times of day: "drei uhr zehn" gives "03:10 Uhr", "viertel vor drei" gives
// "02:45 Uhr", "drei uhr u t c" gives "3 Uhr utc".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::de::time {

// Parts of the day, kept behind the time.
inline constexpr std::array<std::string_view, 4> PARTS_OF_DAY{"nachts", "mittags", "morgens", "abends"};

// Time zones glued to the minutes ("dreiuhrzehnutc").
inline constexpr std::array<std::string_view, 7> ZONES{"est", "pst", "cst", "mst", "cet", "gmt", "utc"};

// Minutes that a phrase in front of the hour stands for.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> FIXED_MINUTES{{
    {"halb", 30}, {"viertel vor", 45}, {"viertel nach", 15},
}};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::time
