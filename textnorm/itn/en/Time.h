#pragma once
// English spoken times of day: "five thirty p m" gives "05:30 p.m.", "quarter to seven" gives
// "06:45", "half past ten in the evening" gives "10:30 p.m.".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::time {

// Time zones at the end of the token, spelled out or as one word.
inline constexpr std::array<std::string_view, 10> ZONES{
    "g m t", "gmt", "e s t", "est", "p s t", "pst", "c s t", "cst", "m s t", "mst"};

// Period endings and their small written forms; the first four are written in capitals when
// spoken in capitals.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PERIODS{{
    {" a m", "a.m."},
    {" am", "a.m."},
    {" p m", "p.m."},
    {" pm", "p.m."},
    {" in the morning", "a.m."},
    {" in the afternoon", "p.m."},
    {" in the evening", "p.m."},
}};

// Hours of the hour-and-count form; ten to twelve are the large hours.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 12> HOURS{{
    {"one", 1}, {"two", 2}, {"three", 3}, {"four", 4},  {"five", 5},     {"six", 6},
    {"seven", 7}, {"eight", 8}, {"nine", 9}, {"ten", 10}, {"eleven", 11}, {"twelve", 12},
}};

// Unit words removed from a count before " to ", longest first.
inline constexpr std::array<std::string_view, 4> COUNT_UNITS{" minutes", " minute", " mins", " min"};

// "hh:mm", then a blank and the period, then a blank and the zone, each when not empty.
std::string format_clock_time(std::int64_t hour, std::int64_t minute, std::string_view period, std::string_view zone);

std::optional<std::string> parse(std::string_view token);

// A score after the word that names it ("the score was three to one" is "the score was 3-1"):
// "score" or "scored", an optional link word, and two counts joined by "to".
inline constexpr std::array<std::string_view, 3> SCORE_WORDS{"score", "scores", "scored"};
inline constexpr std::array<std::string_view, 4> SCORE_LINKS{"was", "is", "of", "at"};
std::optional<std::string> parse_score(std::string_view span);

}  // namespace lexwright::itn::en::time
