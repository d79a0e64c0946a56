#pragma once
// Spanish spoken times of day, the article kept: "las tres y cuarto" gives "las 3:15", "las cinco
// menos diez" gives "las 4:50", "cuarto para las tres" gives "las 2:45", "las tres de la tarde" gives
// "las 3:00 p.m.", "las ocho y media u t c más dos" gives "las 8:30 UTC+2".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::es::time {

// Period endings: the first group is tested first, then the second on what is left.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SPOKEN_PERIODS{{
    {" a eme", "a.m."}, {" pe eme", "p.m."},
}};
// Spanish writes the part of the day as it is said ("las 2:30 de la tarde"), never "p.m.".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> PERIOD_PHRASES{{
    {" de la tarde", "de la tarde"}, {" de la mañana", "de la mañana"},
}};

// "un", "una", "uno" are 1 and "cero" 0; other words go through the number core.
std::optional<std::int64_t> hour_value(std::string_view text);

// "cuarto" and "un cuarto" are 15 and "media" 30; other words go through the number core.
std::optional<std::int64_t> past_value(std::string_view text);

// "{article} {h}", or "{article} {h}:{m:02}" when there are minutes or a period; then the period and
// the zone, each after a blank.
std::string format_time(std::string_view article, std::int64_t h, std::int64_t m, std::string_view period,
                        std::string_view zone);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::time
