#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn::de::ordinal {

// A word before a number that makes "N." an ordinal: an article, a contraction or a possessive.
// `dative` ones (and the genitive) give the ordinal its "-n": "am dritten", "zum zweitausendsten".
struct Determiner {
    std::string_view word;  // lower case; a capital first letter is accepted too
    bool dative;
};
inline constexpr std::array<Determiner, 46> DETERMINERS{{
    {"jeder", false},   {"jede", false},    {"jedes", false},   {"jedem", true},    {"jeden", true},
    {"der", false},     {"die", false},     {"das", false},     {"ins", false},     {"ans", false},
    {"dem", true},      {"den", true},      {"des", true},      {"am", true},       {"im", true},
    {"zum", true},      {"zur", true},      {"vom", true},      {"beim", true},     {"mein", false},
    {"meine", false},   {"dein", false},    {"deine", false},   {"sein", false},    {"seine", false},
    {"ihr", false},     {"ihre", false},    {"unser", false},   {"unsere", false},  {"meinem", true},
    {"meinen", true},   {"meiner", true},   {"meines", true},   {"deinem", true},   {"deinen", true},
    {"deiner", true},   {"seinem", true},   {"seinen", true},   {"seiner", true},   {"seines", true},
    {"ihrem", true},    {"ihren", true},    {"ihres", true},    {"unserem", true},  {"unseren", true},
    {"unserer", true},
}};

// Given names of monarchs and popes: a roman numeral after one is a regnal ordinal ("Heinrich
// VIII." "Heinrich der achte").
inline constexpr std::array<std::string_view, 40> REGNAL_NAMES{
    "Heinrich", "Ludwig",   "Karl",      "Friedrich", "Wilhelm",   "Otto",      "Leo",        "Johannes",
    "Johann",   "Paul",     "Pius",      "Benedikt",  "Gregor",    "Elisabeth", "Georg",      "Eduard",
    "Richard",  "Philipp",  "Franz",     "Joseph",    "Josef",     "Maximilian", "Rudolf",    "Konrad",
    "Albrecht", "Innozenz", "Clemens",   "Urban",     "Alexander", "Peter",     "Iwan",       "Gustav",
    "Christian", "Maria",   "Katharina", "Jakob",     "Ferdinand", "Leopold",   "Sigismund",  "Lothar"};
// The queens among them, whose ordinal takes "die" ("elisabeth die zweite").
inline constexpr std::array<std::string_view, 3> QUEEN_NAMES{"Elisabeth", "Maria", "Katharina"};
// "der" or "die" before a regnal name's ordinal.
std::string_view regnal_article(std::string_view name);
// The numerals read after them are II to XXXIX (textnorm/tn/common/Regnal.h).

// Months as abbreviated before their stop ("15. Nov."): "N." before one is an ordinal.
inline constexpr std::array<std::string_view, 12> MONTH_ABBREVIATIONS{"Jan", "Feb", "Apr", "Jun", "Jul", "Aug",
                                                                      "Sep", "Sept", "Okt", "Nov", "Dez", "M\u00E4r"};

// The determiner `word` is, in lower case or with a capital first letter.
const Determiner* find_determiner(std::string_view word);

// True when `word` begins with a lower-case letter (ASCII or an umlaut), holds no ASCII mark, and
// is not a date's preposition or a year's word before it of one word ("bis", "seit").
bool is_lower_case_word(std::string_view word);

// A roman numeral after a regnal name, with or without a stop, is its ordinal ("Ludwig XIV" "ludwig
// der vierzehnte"). "N." before a month's abbreviation is an ordinal ("15. Nov" "fuenfzehnte Nov"). "N." (1 to 4294967295) is an ordinal after a determiner ("der 3." "der dritte", "zum 2000."
// "zum zweitausendsten"), also with a month or a lower-case word after it ("der 3. mai" "der
// dritte mai"), and before a lower-case word ("3. tag" "dritte tag"). Alone it ends a sentence: the cardinal and the stop
// ("25." "fuenfundzwanzig.", "-5." "minus fuenf."), a year in hundreds ("1987."
// "neunzehnhundertsiebenundachtzig.").
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::ordinal
