#pragma once
// The Hindi date pass: day numbers, years, ranges of years and era words inside a text are written
// in Devanagari digits, the month names kept as words ("पाँच जनवरी दो हज़ार बीस" gives
// "५ जनवरी, २०२०"); every other word is kept, and the words come back joined by single blanks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::date {

// Twelve months, February in two spellings.
inline constexpr std::array<std::string_view, 13> MONTHS{
    "जनवरी", "फरवरी", "फ़रवरी", "मार्च", "अप्रैल", "मई", "जून", "जुलाई", "अगस्त", "सितंबर", "अक्टूबर", "नवंबर", "दिसंबर",
};

bool is_hindi_month(std::string_view word);

// The era words at k: where they end and their written form, or k and nothing.
std::pair<std::size_t, std::optional<std::string_view>> era_suffix(std::span<const std::string_view> words, std::size_t k);

// The run of number words from k read as one number: where it ends and its value. Nothing when the
// run is empty or has no value as a whole (a shorter run is not tried).
std::optional<std::pair<std::size_t, std::int64_t>> take_number_run(std::span<const std::string_view> words, std::size_t k);

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::date
