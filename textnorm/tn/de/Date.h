#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::de::date {

// Written and spoken month names; the written ones are matched exactly ("maerz", not "märz").
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MONTHS_DE{{
    {"januar", "januar"}, {"februar", "februar"}, {"maerz", "maerz"}, {"april", "april"}, {"mai", "mai"},
    {"juni", "juni"}, {"juli", "juli"}, {"august", "august"}, {"september", "september"}, {"oktober", "oktober"},
    {"november", "november"}, {"dezember", "dezember"},
}};

// By month number; index 0 is empty.
inline constexpr std::array<std::string_view, 13> MONTH_NAMES_DE{
    "", "januar", "februar", "maerz", "april", "mai", "juni", "juli", "august", "september", "oktober", "november",
    "dezember"};

// German reads the years 1100 to 1999 in hundreds ("neunzehnhundertsiebenundachtzig"); other
// years are the cardinal ("null" for 0).
std::string year_words(std::uint32_t year);

std::optional<std::pair<std::string_view, std::string_view>> find_month(std::string_view word);

// The words before a date that put its day in the dative: "am dritten mai".
inline constexpr std::array<std::string_view, 7> DATIVE_PREPOSITIONS{"am", "vom", "zum", "bis", "bis zum", "seit dem",
                                                                    "ab dem"};

// "1990s", "1990er", "3. mai 2024", "march 3rd, 2024", "03.05.2024", "3/5/24", "3-5-2024"; after one of the
// dative prepositions the day ends in "-ten" ("am 3. mai" "am dritten mai"). A digit date before a
// full stop keeps it ("03.05.2024." "dritter mai zweitausendvierundzwanzig."), as does a day, month
// and year ("3. mai 2024.").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::date
