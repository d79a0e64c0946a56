#pragma once
// The Hindi spoken number core: Devanagari number words ("दो करोड़ पचास लाख") and their values, and
// the writing of values in Devanagari digits. Words are compared as exact bytes; a nukta is the
// separate sign U+093C. Values are signed 64-bit, and a reading that does not fit gives nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright::itn::hi::cardinal {

// Every value from 0 to 99, several with variant spellings.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 124> UNITS{{
    {"शून्य", 0},
    {"शुन्य", 0},
    {"एक", 1},
    {"दो", 2},
    {"तीन", 3},
    {"चार", 4},
    {"पाँच", 5},
    {"पांच", 5},
    {"पांचो", 5},
    {"छह", 6},
    {"छः", 6},
    {"छे", 6},
    {"सात", 7},
    {"आठ", 8},
    {"नौ", 9},
    {"दस", 10},
    {"ग्यारह", 11},
    {"बारह", 12},
    {"तेरह", 13},
    {"चौदह", 14},
    {"पंदरह", 15},
    {"पंडरह", 15},
    {"पंद्रह", 15},
    {"पन्द्रह", 15},
    {"सोलह", 16},
    {"सत्रह", 17},
    {"अठारह", 18},
    {"अठाहर", 18},
    {"अठाहरवीं", 18},
    {"उन्नीस", 19},
    {"बीस", 20},
    {"इक्कीस", 21},
    {"बाईस", 22},
    {"तेईस", 23},
    {"चौबीस", 24},
    {"पच्चीस", 25},
    {"छब्बीस", 26},
    {"सत्ताईस", 27},
    {"अट्ठाईस", 28},
    {"उनतीस", 29},
    {"तीस", 30},
    {"इकतीस", 31},
    {"इकत्तीस", 31},
    {"बत्तीस", 32},
    {"तैंतीस", 33},
    {"चौंतीस", 34},
    {"पैंतीस", 35},
    {"पैंतिस", 35},
    {"छतीस", 36},
    {"छत्तीस", 36},
    {"सैंतीस", 37},
    {"अड़तीस", 38},
    {"उनतालीस", 39},
    {"चालीस", 40},
    {"इकतालीस", 41},
    {"बयालीस", 42},
    {"तैंतालीस", 43},
    {"चौवालीस", 44},
    {"पैंतालीस", 45},
    {"पैंतालिस", 45},
    {"छियालीस", 46},
    {"सैंतालीस", 47},
    {"अड़तालीस", 48},
    {"उनचास", 49},
    {"पचास", 50},
    {"इक्यावन", 51},
    {"बावन", 52},
    {"तिरपन", 53},
    {"तिरेपन", 53},
    {"चौवन", 54},
    {"चौंवन", 54},
    {"पचपन", 55},
    {"छप्पन", 56},
    {"सत्तावन", 57},
    {"अट्ठावन", 58},
    {"उनसठ", 59},
    {"साठ", 60},
    {"इकसठ", 61},
    {"बासठ", 62},
    {"तिरसठ", 63},
    {"चौंसठ", 64},
    {"पैंसठ", 65},
    {"छियासठ", 66},
    {"सरसठ", 67},
    {"सड़सठ", 67},
    {"अड़सठ", 68},
    {"उनहत्तर", 69},
    {"सत्तर", 70},
    {"इकहत्तर", 71},
    {"बहत्तर", 72},
    {"तिहत्तर", 73},
    {"चौहत्तर", 74},
    {"पिछत्तर", 75},
    {"पचहत्तर", 75},
    {"छिहत्तर", 76},
    {"सतत्तर", 77},
    {"अठत्तर", 78},
    {"अठहत्तर", 78},
    {"उनासी", 79},
    {"उन्नासी", 79},
    {"अस्सी", 80},
    {"इक्यासी", 81},
    {"बयासी", 82},
    {"तिरासी", 83},
    {"चौरासी", 84},
    {"पचासी", 85},
    {"पच्चासी", 85},
    {"छियासी", 86},
    {"सत्तासी", 87},
    {"अठासी", 88},
    {"नवासी", 89},
    {"नब्बे", 90},
    {"इक्यानबे", 91},
    {"इक्यानवे", 91},
    {"बानवे", 92},
    {"तिरानवे", 93},
    {"चौरानवे", 94},
    {"पिचानवे", 95},
    {"पंचानवे", 95},
    {"छियानवे", 96},
    {"सत्तानवे", 97},
    {"अट्ठानवे", 98},
    {"निन्यानवे", 99},
    {"निन्यानवें", 99},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 6> SCALES{{
    {"सौ", 100}, {"हजार", 1000}, {"हज़ार", 1000}, {"लाख", 100000}, {"करोड़", 10000000}, {"अरब", 1000000000},
}};

// Words that only have a meaning in front of a number: one and a half, two and a half, a quarter
// more, a half more, and three spellings of a quarter less.
inline constexpr std::array<std::string_view, 7> FRACTION_WORDS{"डेढ़", "ढाई", "सवा", "साढ़े", "पौन", "पौने", "पौना"};

std::optional<std::int64_t> word_to_value(std::string_view word);
std::optional<std::int64_t> scale_value(std::string_view word);

// True for a unit or a scale word (not a fraction word).
bool is_hi_number_word(std::string_view word);

// The smallest scale value among the words; 1 when there is none.
std::int64_t find_lowest_scale(std::span<const std::string_view> words);

// The value of unit and scale words only: the largest scale multiplies what stands before it and
// adds what follows ("दो करोड़ पचास लाख" is 25000000); nothing for an empty sequence.
std::optional<std::int64_t> parse_scaled_words(std::span<const std::string_view> words);

// The value of a spoken number, a fraction word at its head included ("ढाई सौ" is 250).
std::optional<std::int64_t> words_to_number(std::span<const std::string_view> words);

// The value in Devanagari digits, "-" in front of a negative one.
std::string to_devanagari(std::int64_t value);

// The text with every ASCII digit replaced by its Devanagari digit.
std::string to_devanagari_str(std::string_view text);

// The Devanagari digit of a value 0 to 9; the empty text for any other value.
std::string to_devanagari_digit(int value);

// Appends one Devanagari digit per value 0 to 9; other values append nothing.
void digits_to_devanagari(std::span<const std::int64_t> digits, std::string& out);

// Appends the text with every ASCII digit replaced by its Devanagari digit.
void ascii_digits_to_devanagari(std::string_view text, std::string& out);

// One trailing ".", ",", ";", ":", "!" or "?" split off the word: the word without it and the mark,
// or the word and an empty text.
std::pair<std::string_view, std::string_view> split_trailing_punctuation(std::string_view word);
std::vector<std::pair<std::string_view, std::string_view>> split_words_punctuation(std::span<const std::string_view> words);

}  // namespace lexwright::itn::hi::cardinal
