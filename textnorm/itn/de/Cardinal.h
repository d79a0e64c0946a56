#pragma once
// The German spoken number core: "dreihundertfünfundzwanzig" gives 325. Words carry their umlauts
// and ß; values are signed 128-bit, and a reading that does not fit gives nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/SharedSpan.h"

namespace lexwright::itn::de::cardinal {

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 23> ONES{{
    {"null", 0},      {"eins", 1},     {"ein", 1},       {"eine", 1},         {"einer", 1},      {"zwei", 2},
    {"drei", 3},      {"vier", 4},     {"fünf", 5},      {"sechs", 6},        {"sieben", 7},     {"acht", 8},
    {"neun", 9},      {"zehn", 10},    {"elf", 11},      {"zwölf", 12},       {"dreizehn", 13},  {"vierzehn", 14},
    {"fünfzehn", 15}, {"sechzehn", 16}, {"siebzehn", 17}, {"achtzehn", 18},   {"neunzehn", 19},
}};

inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 9> TENS{{
    {"zwanzig", 20}, {"dreißig", 30}, {"dreissig", 30}, {"vierzig", 40}, {"fünfzig", 50},
    {"sechzig", 60}, {"siebzig", 70}, {"achtzig", 80},  {"neunzig", 90},
}};

// Long scale.
inline constexpr std::array<std::pair<std::string_view, int128>, 12> SCALES{{
    {"hundert", 100},
    {"tausend", 1000},
    {"million", 1000000},
    {"millionen", 1000000},
    {"milliarde", 1000000000},
    {"milliarden", 1000000000},
    {"billion", 1000000000000},
    {"billionen", 1000000000000},
    {"billiarde", 1000000000000000},
    {"billiarden", 1000000000000000},
    {"trillion", 1000000000000000000},
    {"trillionen", 1000000000000000000},
}};

// Small numbers the cardinal rule leaves as words.
inline constexpr std::array<std::string_view, 13> PASSTHROUGH{
    "null", "eins", "ein", "eine", "einer", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"};

// The value of lower-case German number words, written apart or as one compound; never 0.
std::optional<int128> words_to_number(std::string_view text);

// True for a word whose pieces between hyphens are each a number word, "und" or "minus", or cut
// whole into number words; a text holding any other word reads as no number.
bool is_number_word(std::string_view word);

// True when one of the first words of `t` passes `test`, or, where `t` has more words, any word of
// `span` does while `span` is a piece of the open SharedSpan; `t` is `span` lower-cased and
// trimmed. A rule that reads nothing in a text holding such a word stops at once; false tells
// nothing. A text of one word is tested too, or left to a rule that reads it sooner than the test.
enum class LoneWord { Tested, Left };
bool holds_word(std::string_view t, std::string_view span, SharedSpan::WordTest test,
                LoneWord lone = LoneWord::Tested);

// Hyphens become blanks and compound number words are cut into their parts:
// "dreihundertfünfundzwanzig" gives "drei hundert fünf und zwanzig".
std::string decompose_compound_public(std::string_view text);

// The cardinal rule: the token's number in digits ("minus fünf" gives "-5"), or nothing.
std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::de::cardinal
