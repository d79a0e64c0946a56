#pragma once
// The Hindi fraction pass: fraction phrases inside a Devanagari text become fractions in Devanagari
// digits ("आधा" gives "१/२", "साढ़े तीन" gives "३ १/२", "तीन बटा चार" gives "३/४"); every other
// word is kept, and the words come back joined by single blanks.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::fraction {

inline constexpr std::string_view kOver = "बटा";
inline constexpr std::string_view kAnd = "सही";

inline constexpr std::array<std::string_view, 5> TIME_WORDS{"बजे", "बजकर", "बजके", "घंटा", "घंटे"};

// Fractions spoken as one word.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> STANDALONE{{
    {"आधा", "१/२"}, {"पाव", "१/४"},
}};

// Fraction nouns after a number ("तीन चौथाई"), with their denominators.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> NOUNS{{
    {"तिहाई", "३"}, {"चौथाई", "४"},
}};

// Two and a half, one and a half.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> MIXED{{
    {"\u0922\u093E\u0908", "२ १/२"}, {"\u0921\u0947\u0922\u093C", "१ १/२"},
}};

// A half more, a quarter more, a quarter less: the fraction written behind the number (or alone).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> QUANTITY_FRACTIONS{{
    {"\u0938\u093E\u0922\u093C\u0947", "१/२"}, {"सवा", "१/४"}, {"पौन", "३/४"}, {"पौने", "३/४"}, {"पौना", "३/४"},
}};

// "साढ़े", "सवा", "ढाई", "पौन", "पौने", "पौना", "डेढ़": they count as number words.
bool is_quantity_word(std::string_view word);
bool is_time_word(std::string_view word);

// A word a number phrase is gathered from: a number word, a scale word or a quantity word.
bool is_number_word(std::string_view word);

// True when a scale word is met walking forward from `pos` over number words.
bool scale_follows(std::span<const std::string_view> words, std::size_t pos);

// "numerator/denominator" in Devanagari digits of "<number words> बटा <number words>" from `start`,
// and the number of words it used.
std::optional<std::pair<std::string, std::size_t>> parse_bata_fraction(std::span<const std::string_view> words,
                                                                       std::size_t start);

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::fraction
