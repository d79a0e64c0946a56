#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::time {

// "mitternacht" at 0:00, "mittag" at 12:00, else the hour's words and "uhr", then the minute's
// words when it is not 0 ("acht uhr fuenfzehn").
std::string time_words(std::uint32_t hour, std::uint32_t minute);

// The words after which two numbers around a colon are a score, not a time ("endete 2:1").
inline constexpr std::array<std::string_view, 6> SCORE_WORDS_BEFORE{"endete", "steht", "gewann", "verlor", "spiel",
                                                                    "ergebnis"};

// "8:15", "08:05", "8 : 15", "8 Uhr", "8 UHR 30"; a score after one of SCORE_WORDS_BEFORE ("endete
// 2:1" "endete zwei zu eins", the word in lower case or with a capital first letter), and more
// scores after commas ("gewann 6:4, 6:3").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::time
