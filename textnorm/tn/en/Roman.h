#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::en::roman {

// Upper case; a small letter is read as its capital.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 7> ROMAN_DIGITS{{
    {"I", 1}, {"V", 5}, {"X", 10}, {"L", 50}, {"C", 100}, {"D", 500}, {"M", 1000},
}};

// Matched after lower-casing; their numerals are read as cardinals ("World War II" is "World War two").
inline constexpr std::array<std::string_view, 14> KEYWORDS{"part",  "class", "chapter", "article", "section",
                                                           "paragraph", "war", "volume", "book", "act",
                                                           "scene", "stage", "level", "phase"};

// After a capitalised word, the numerals II to XXXIX as usually written, in capitals: the letters
// of "Washington DC" or "Louis CK" are no numeral.
inline constexpr std::int64_t kLargestRegnal = 39;
// The given names of monarchs and popes, whose numeral is a reign ("Henry VIII" is "Henry the
// eighth"); after any other capitalised word the numeral counts ("Rocky II" is "Rocky two").
inline constexpr std::array<std::string_view, 64> REGNAL_NAMES{
    "Albert",    "Alexander", "Alfonso",  "Amadeus",  "Anne",      "Benedict",  "Boniface", "Casimir",
    "Catherine", "Charles",   "Christian", "Clement", "Constantine", "David",   "Edward",   "Elizabeth",
    "Eric",      "Ferdinand", "Francis",  "Frederick", "George",   "Gregory",   "Gustav",   "Haakon",
    "Harald",    "Henri",     "Henry",    "Innocent", "Isabella",  "Ivan",      "James",    "John",
    "Joseph",    "Juan",      "Karl",     "Leo",      "Leopold",   "Louis",     "Ludwig",   "Magnus",
    "Malcolm",   "Manuel",    "Mary",     "Napoleon", "Nicholas",  "Olaf",      "Otto",     "Paul",
    "Pedro",     "Peter",     "Philip",   "Pius",     "Ptolemy",   "Ramesses",  "Richard",  "Robert",
    "Rudolf",    "Sixtus",    "Stephen",  "Urban",    "Victor",    "Victoria",  "Wilhelm",  "William",
};
// The numeral of `value` as usually written (1 to 3999), upper case.
std::string canonical_numeral(std::int64_t value);

// The value of a roman numeral from its last character back, a smaller digit than the largest seen
// being subtracted ("IIII" is 4, "IC" 99); nothing for another character or a value below 1.
std::optional<std::int64_t> numeral_value(std::string_view numeral);

// "Chapter IV" gives "Chapter four", "Henry VIII" "Henry the eighth", "Rocky II" "Rocky two".
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::roman
