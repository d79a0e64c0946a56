#pragma once
// The date shapes that the German and French date rules read alike: decades ("1990s"), an English
// month name first ("march 3rd, 2024") and all-digit dates ("03.05.2024", "3/5/24"). Each gives the
// numbers; the words are the language's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lexwright::tn {

struct DateParts {
    std::uint32_t day = 0;
    std::uint32_t month = 0;
    std::optional<std::uint32_t> year;
};

// Five bytes: four ASCII digits and a lower-case "s", a multiple of 10 from 1000 up.
std::optional<std::uint32_t> read_decade(std::string_view text);

// Where the day text's "st", "nd", "rd" and "th" are removed: German and French drop every one,
// wherever it stands; Spanish strips them from the end only ("1st0" is no day there).
enum class DayEndings { Anywhere, AtEnd };

// A day of 1 to 31 written with ASCII digits, its "st", "nd", "rd" and "th" dropped as `endings` says.
std::optional<std::uint32_t> read_day(std::string_view text, DayEndings endings);

// On a lower-cased text: an English month name followed by a blank or ",", then the day ("3rd")
// and an optional year after a "," or a blank. A year text that is no number makes it no date.
std::optional<DateParts> read_month_name_first(std::string_view lower, DayEndings endings = DayEndings::Anywhere);

// Three ASCII digit pieces split by "/", or by "-" when there are exactly two; with `dots`, "."
// comes first when there are exactly two. The values in their written order, unchecked, and the
// length of the first piece.
struct DigitDate {
    std::uint32_t values[3] = {};
    std::size_t first_length = 0;
};
std::optional<DigitDate> split_digit_date(std::string_view text, bool dots);

// Day, month and year as three ASCII digit pieces split by "/", or by "-" when there are exactly
// two; with `dots`, "." comes first when there are exactly two.
std::optional<DateParts> read_digit_date(std::string_view text, bool dots);

// A four-digit year word after trailing ".", ",", "!" and "?" are dropped ("2024!").
std::optional<std::uint32_t> read_year_word(std::string_view word);

}  // namespace lexwright::tn
