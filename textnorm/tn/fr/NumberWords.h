#pragma once
// The French number words, lower-case ASCII without accents, with the hyphens and "et" of French
// compounds ("vingt et un", "soixante-dix-sept"); every French written-to-spoken rule speaks its
// numbers through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright::tn::fr {

inline constexpr std::array<std::string_view, 20> UNITS_FR{
    "zero", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf",
    "dix", "onze", "douze", "treize", "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};

// 20 to 60.
inline constexpr std::array<std::string_view, 5> TENS_FR{"vingt", "trente", "quarante", "cinquante", "soixante"};

// Largest first.
inline constexpr std::array<std::pair<std::uint64_t, std::string_view>, 6> SCALES_FR{{
    {1000000000000000000ULL, "trillion"},
    {1000000000000000ULL, "billiard"},
    {1000000000000ULL, "billion"},
    {1000000000ULL, "milliard"},
    {1000000ULL, "million"},
    {1000ULL, "mille"},
}};

// The UNITS_FR word of every ASCII digit of the text.
std::vector<std::string_view> digit_words(std::string_view text);

// digit_words joined by single blanks.
std::string spell_digits(std::string_view text);

// 0 to 999; empty for 0. With `final_cents`, a round hundred takes its "s" ("deux cents").
std::string group_to_words(std::uint32_t n, bool final_cents);

std::string unsigned_to_words(std::uint64_t n);

// Cardinal words for the whole signed 64-bit range; "moins" before a negative value.
std::string number_to_words(std::int64_t n);

// The ASCII digits of `digits` read two by two, as French says a telephone number or a code:
// "zero six, douze, trente-quatre"; a pair led by "0" is "zero" and its digit, a last single digit
// its own word.
std::string digit_pairs(std::string_view digits);

// Cardinal words as they stand before a feminine noun: a final "un" is "une" ("vingt et une").
std::string feminine_before_noun(std::string words);

// Common feminine nouns counted after a number, singular and plural, as written; a count before
// any other word keeps its plain, masculine reading.
inline constexpr std::array<std::string_view, 67> FEMININE_NOUNS{
    "personne", "personnes", "fois", "heure", "heures", "minute", "minutes", "seconde", "secondes", "semaine",
    "semaines", "ann\u00E9e", "ann\u00E9es", "journ\u00E9e", "journ\u00E9es", "page", "pages", "femme",
    "femmes", "fille", "filles", "maison", "maisons", "voiture", "voitures", "chose", "choses", "ville", "villes",
    "place", "places", "tonne", "tonnes", "pomme", "pommes", "bouteilles", "question", "questions",
    "porte", "portes", "chambre", "chambres", "table", "tables", "classe", "classes", "langue", "langues",
    "lettre", "lettres", "nuit", "nuits", "partie", "parties", "photo", "photos", "id\u00E9e", "id\u00E9es",
    "\u00E9quipe", "\u00E9quipes", "entreprise", "entreprises", "once", "onces", "victime", "victimes", "bouteille"};

// Whether `noun` is one of FEMININE_NOUNS; only the first letter may be a capital.
bool is_feminine_noun(std::string_view noun);

// The words of a number before a noun of that gender.
std::string before_noun(std::string words, bool feminine);

}  // namespace lexwright::tn::fr
