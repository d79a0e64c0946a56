#pragma once
// The Hindi time pass: clock times and short spans of minutes and seconds inside a text are written
// in Devanagari digits ("तीन बजकर बीस मिनट" gives "३:२०", "सवा तीन बजे" gives "३:१५"); every other
// word is kept, and the words come back joined by single blanks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::time {

// The run of number words from k, when the word after it passes `is_unit` and the run has a
// value: the position after the unit word and the value.
std::optional<std::pair<std::size_t, std::int64_t>> number_before_unit(std::span<const std::string_view> words, std::size_t k,
                                                                       bool (*is_unit)(std::string_view));

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::time
