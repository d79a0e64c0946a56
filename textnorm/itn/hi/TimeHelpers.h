#pragma once
// Helpers of the Hindi spoken time rule: clock times in Devanagari digits and the words for minute,
// second and units of measure. Words are compared as exact bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::hi {

// Units of measure: a number before one of them is a quantity, not a time.
inline constexpr std::array<std::string_view, 29> UNIT_WORDS{
    "इंच",
    "फुट",
    "मीटर",
    "किलोमीटर",
    "मिलीमीटर",
    "माइक्रॉन",
    "वर्ग",
    "घन",
    "एकड़",
    "हेक्टेयर",
    "वर्गसेंटीमीटर",
    "क्यूबिकमिलीमीटर",
    "लीटर",
    "पिंट",
    "गैलन",
    "ग्राम",
    "किग्रा",
    "मिलिग्राम",
    "डेसिग्राम",
    "मीट्रिक",
    "घंटे",
    "महीने",
    "महीना",
    "वर्ष",
    "दर्जन",
    "दशमलव",
    "ऐंपीयर",
    "कैल्विन",
    "सेल्सियस",
};

// At least two digits, zero-padded, in Devanagari digits: 5 gives "०५", 123 gives "१२३".
std::string format_hindi_time_part(std::uint64_t value);

// "९:०५" from 9 and 5; with a second, "९:०५:०७".
std::string format_hindi_time(std::int64_t hour, std::uint64_t minute, std::optional<std::uint64_t> second);

bool is_hindi_minute_word(std::string_view word);
bool is_hindi_second_word(std::string_view word);
bool is_hindi_unit_word(std::string_view word);

// A Hindi number word below ten.
bool is_hindi_digit_word(std::string_view word);

}  // namespace lexwright::itn::hi
