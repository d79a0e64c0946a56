#pragma once
// The Spanish number words, lower-case ASCII without accents; every Spanish written-to-spoken rule
// speaks its numbers through them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::tn::es {

// 0 to 29.
inline constexpr std::array<std::string_view, 30> ONES{
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve",
    "diez", "once", "doce", "trece", "catorce", "quince", "dieciseis", "diecisiete", "dieciocho", "diecinueve",
    "veinte", "veintiuno", "veintidos", "veintitres", "veinticuatro", "veinticinco", "veintiseis", "veintisiete",
    "veintiocho", "veintinueve"};

// 30 to 90.
inline constexpr std::array<std::string_view, 7> TENS{
    "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};

// 100 to 900; an exact hundred is "cien".
inline constexpr std::array<std::string_view, 9> HUNDREDS{
    "ciento", "doscientos", "trescientos", "cuatrocientos", "quinientos", "seiscientos", "setecientos",
    "ochocientos", "novecientos"};

struct Scale {
    std::string_view singular;
    std::uint64_t value;
    std::string_view plural;
};

// The long scale, largest first.
inline constexpr std::array<Scale, 3> SCALES{{
    {"billon", 1000000000000ULL, "billones"},
    {"millon", 1000000ULL, "millones"},
    {"mil", 1000ULL, "mil"},
}};

// The words of 0 to 999; the empty text for 0.
std::string below_thousand(std::uint32_t value);

// Cardinal words for the whole signed 64-bit range: a count of a thousand millions or more, or of
// a thousand billions or more, is read with these same words ("mil millones", "mil billones").
std::string number_to_words(std::int64_t n);

// The digit word of every ASCII digit of the text, joined by single blanks.
std::string spell_digits(std::string_view text);

// The digit word of every ASCII digit of the text, in order; other characters are skipped.
std::vector<std::string_view> digit_words(std::string_view text);

// Cardinal words as they stand before a masculine noun: a final "uno" is "un" ("veintiun euros",
// "ciento un metros"), while "veintiuno mil" and "uno coma cinco" keep it.
std::string shorten_before_noun(std::string words);

}  // namespace lexwright::tn::es
