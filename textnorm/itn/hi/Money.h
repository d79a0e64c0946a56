#pragma once
// The Hindi money pass: an amount spoken before a currency name becomes the currency's symbol and
// the amount in Devanagari digits ("पाँच सौ रुपये पचास पैसे" gives "₹५००.५०", "सौ डॉलर" gives
// "$१००"); every other word is kept, and the words come back joined by single blanks.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::hi::money {

// Spoken currency names and their symbols, tried in this order. A row of several spoken forms has
// one entry per form, in the row's order; a form of several words is matched word by word.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 27> CURRENCIES{{
    {"अल्जीरियाई दिनार", "\u062F\u062C"},
    {"बेलारूसी रूबल", "br"},
    {"चीनी युआन", "元"},
    {"आर्मेनियाई ड्राम", "\u058F"},
    {"अरूबान फ्लोरिन", "\u0192"},
    {"त्रिनिदाद और टोबैगो डॉलर", "tt$"},
    {"तुर्की लिरा", "₺"},
    {"युगांडा शिलिंग", "ush"},
    {"यूक्रेनी ग्रिव्ना", "₴"},
    {"वेनेजुएलन बोलिवार", "bs."},
    {"साइप्रस पाउंड", "cyp"},
    {"बहरीन दिरहम", "\u002E\u062F\u002E\u0628"},
    {"अजरबैजानी मनात", "₼"},
    {"बुरुंडी फ्रैंक", "fbu"},
    {"कैमन आइलैंड्स डॉलर", "ci$"},
    {"लिलांगेनी", "l"},
    {"बिटकॉइन", "₿"},
    {"वॉन", "₩"},
    {"लीरा", "₺"},
    {"यूरो", "€"},
    {"डॉलर", "$"},
    {"रुपये", "₹"},
    {"रुपए", "₹"},
    {"रुपिया", "₹"},
    {"रुपेया", "₹"},
    {"पैसे", "p"},
    {"पैसा", "p"},
}};

// The paise after a rupee amount at k: the two-digit paise and the words consumed, or nothing.
std::optional<std::pair<std::string, std::size_t>> paise_amount(std::span<const std::string_view> words, std::size_t k);

std::string process(std::string_view text);

}  // namespace lexwright::itn::hi::money
