#pragma once
// The romanised Hindi number words, grouped the Indian way (hazaar, lakh, crore, arab, kharab);
// every Hindi written-to-spoken rule speaks its numbers through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::hi {

// Every number from 0 to 99 has its own word.
inline constexpr std::array<std::string_view, 100> HUNDRED_WORDS{
    "shunya", "ek", "do", "teen", "chaar", "paanch", "chhah", "saat", "aath", "nau",
    "das", "gyaarah", "baarah", "terah", "chaudah", "pandrah", "solah", "satrah", "atthaarah", "unees",
    "bees", "ikkees", "baees", "teis", "chaubees", "pachchees", "chhabees", "sattaees", "atthaees", "untees",
    "tees", "ikattees", "battees", "taintees", "chautees", "paintees", "chhattees", "saintees", "adtees", "untaalees",
    "chaalis", "iktaalees", "bayaalees", "taintaalees", "chauvaalees", "paintaalees", "chhiyaalees", "saintaalees",
    "adtaalees", "unchaas",
    "pachaas", "ikyaavan", "baavan", "tirpan", "chauvan", "pachpan", "chhappan", "sattaavan", "atthaavan", "unsath",
    "saath", "iksath", "baasath", "tirsath", "chausath", "painsath", "chhiyaasath", "sarsath", "adsath", "unhattar",
    "sattar", "ikhattar", "bahattar", "tihattar", "chauhattar", "pachahattar", "chhihattar", "satahattar", "athahattar",
    "unyaasi",
    "assi", "ikyaasi", "bayaasi", "tiraasi", "chauraasi", "pachaasi", "chhiyaasi", "sataasi", "athaasi", "navaasi",
    "nabbe", "ikyaanbe", "baanbe", "tiraanbe", "chauraanbe", "pachaanbe", "chhiyaanbe", "sataanbe", "athaanbe",
    "ninyaanbe"};

// The digit reading's table: the first ten hundred words.
inline constexpr std::array<std::string_view, 10> DIGITS{
    "shunya", "ek", "do", "teen", "chaar", "paanch", "chhah", "saat", "aath", "nau"};

// Largest first; each is a hundred times the next.
inline constexpr std::array<std::pair<std::uint64_t, std::string_view>, 5> SCALES{{
    {100000000000ULL, "kharab"},
    {1000000000ULL, "arab"},
    {10000000ULL, "crore"},
    {100000ULL, "lakh"},
    {1000ULL, "hazaar"},
}};

// The words of a count of one scale; from 100 up it is read in hundreds ("do sau pachaas").
std::string count_to_words(std::uint64_t q);

// The words of m >= 1.
std::string positive_to_words(std::uint64_t m);

// Cardinal words for the whole signed 64-bit range; "rhin" before a negative value.
std::string number_to_words(std::int64_t n);

// The digit word of every ASCII digit of the text, joined by single blanks.
std::string spell_digits(std::string_view text);

}  // namespace lexwright::tn::hi
