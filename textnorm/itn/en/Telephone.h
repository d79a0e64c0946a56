#pragma once
// English spoken digit sequences in their written shapes: telephone numbers ("five five five one
// two three four" gives "555-1234"), dotted addresses ("one nine two dot one six eight dot zero dot
// one" gives "192.168.0.1"), social security numbers and spelled codes ("v o z three zero eight
// zero" gives "VOZ 3080").

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::en::telephone {

inline constexpr std::array<std::string_view, 10> TEEN_WORDS{
    "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};

inline constexpr std::array<std::string_view, 8> TENS_WORDS{
    "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Acronyms written in capitals.
inline constexpr std::array<std::string_view, 8> TECH_ACRONYMS{"rx", "hdmi", "voz", "gtx", "amd", "cpu", "gpu", "usb"};

// A text holding one of these is no telephone number.
inline constexpr std::array<std::string_view, 10> SCALE_WORDS{
    "lakh", "crore", "hundred", "million", "billion", "thousand", "trillion", "sextillion", "quadrillion", "quintillion"};

bool is_teen_word(std::string_view word);
bool is_tens_word(std::string_view word);
bool is_tech_acronym(std::string_view word);

// The digits of spoken digit words, "double" and "triple" repeats and small numbers, or nothing
// when there are none.
std::optional<std::string> spoken_digits_to_string(std::string_view text);

// A lower-case spoken telephone number, grouped by its length, with a country code after "plus".
std::optional<std::string> format_phone_number(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::telephone
