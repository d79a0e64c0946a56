#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::hi::date {

// January to December as spoken; the written date carries the English names.
inline constexpr std::array<std::string_view, 12> MONTHS_HI{
    "janvari", "farvari", "march", "aprail", "mai", "june", "julai", "agast", "sitambar", "aktubar", "navambar",
    "disambar"};

// The month names as Hindi writes them, with the month's number; spellings with and without a nukta
// or a nasal sign.
inline constexpr std::array<std::pair<std::string_view, std::uint32_t>, 17> MONTHS_DEVANAGARI{{
    {"\u091C\u0928\u0935\u0930\u0940", 1},                          // जनवरी
    {"\u092B\u093C\u0930\u0935\u0930\u0940", 2},                    // फ़रवरी
    {"\u095E\u0930\u0935\u0930\u0940", 2},                          // फ़रवरी, one code point
    {"\u092B\u0930\u0935\u0930\u0940", 2},                          // फरवरी
    {"\u092E\u093E\u0930\u094D\u091A", 3},                          // मार्च
    {"\u0905\u092A\u094D\u0930\u0948\u0932", 4},                    // अप्रैल
    {"\u092E\u0908", 5},                                              // मई
    {"\u091C\u0942\u0928", 6},                                        // जून
    {"\u091C\u0941\u0932\u093E\u0908", 7},                          // जुलाई
    {"\u0905\u0917\u0938\u094D\u0924", 8},                          // अगस्त
    {"\u0938\u093F\u0924\u0902\u092C\u0930", 9},                    // सितंबर
    {"\u0938\u093F\u0924\u092E\u094D\u092C\u0930", 9},              // सितम्बर
    {"\u0905\u0915\u094D\u091F\u0942\u092C\u0930", 10},             // अक्टूबर
    {"\u0928\u0935\u0902\u092C\u0930", 11},                          // नवंबर
    {"\u0928\u0935\u092E\u094D\u092C\u0930", 11},                    // नवम्बर
    {"\u0926\u093F\u0938\u0902\u092C\u0930", 12},                    // दिसंबर
    {"\u0926\u093F\u0938\u092E\u094D\u092C\u0930", 12},              // दिसम्बर
}};

// A date's year: from 1100 to 1999 in hundreds ("unnees sau saintaalees"), any other as its cardinal.
std::string year_words(std::uint32_t year);

// "1990s", "5 june 2024", "2 मई 2024", "june 5, 2024", "5/6/2024", "05-06-2024": spoken day, month, year.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::hi::date
