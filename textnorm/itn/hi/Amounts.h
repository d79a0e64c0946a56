#pragma once
// What the Hindi money and measure passes share: spoken names of several words matched in the
// words of a text, and amounts spoken with the decimal word "दशमलव".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/itn/hi/NumberRuns.h"

namespace lexwright::itn::hi {

inline constexpr std::string_view kPointWord = "दशमलव";

// The number of words of `form` (words joined by single blanks) when they stand at `at`; 0 when
// they do not.
std::size_t form_at(std::span<const std::string_view> words, std::size_t at, std::string_view form);

// The end of the run from k of number words and decimal words, at most `limit` words long: an
// amount lies within it.
std::size_t amount_end(const NumberRuns& runs, std::span<const std::string_view> words, std::size_t k, std::size_t limit);

// An amount [begin, end) holding the decimal word: "<number> दशमलव <digit words>".
struct PointAmount {
    // The amount in Devanagari digits, or nothing when the words are not of that shape.
    std::optional<std::string> text;
    // The shape holds but the number before the point has no value.
    bool unreadable = false;
};
PointAmount point_amount(const NumberRuns& runs, std::span<const std::string_view> words, std::size_t begin,
                         std::size_t point, std::size_t end);

}  // namespace lexwright::itn::hi
