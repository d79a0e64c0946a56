#pragma once
// The English classes of the grammar path. Each writes the spoken words of one written form; the
// words come from the rule path's tables, so both paths speak alike.

#include "textnorm/grammar/generator/Combinators.h"
#include "textnorm/grammar/generator/EnglishTables.h"

#include <cctype>
#include <functional>
#include <string>

namespace lexwright::grammargen {

inline std::string sp(const std::string& word) { return " " + word; }
inline bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
inline bool is_nonzero_digit(unsigned char b) { return b >= '1' && b <= '9'; }

// Each digit as its word.
Grammar en_spell_digits(const EnglishNumberWords& words);
// Digit strings (leading zeros allowed) as number words: without "and" (the signed 64-bit
// reading), with "and" in the last group (the 128-bit cardinal reading), or as amounts (signed
// 64-bit, "and" also before a last group below 100 when thousands come first).
enum class NumberReading { Plain, And, Amount };
Grammar en_number_words(const EnglishNumberWords& words, NumberReading reading);

// Rewrites the last of a run of words (each written with a blank before it) to its ordinal.
Grammar en_ordinal_last_word(const EnglishNumberWords& words);
// Ranges split by "-" ("1990-1995", "$5-$10", "5-10 km").
Grammar en_range_words(const EnglishNumberWords& words);
// Fractions ("3/4", "1 1/2", "5/16th").
Grammar en_fraction_words(const EnglishNumberWords& words);

Grammar en_cardinal_words(const EnglishNumberWords& words);
Grammar en_ordinal_words(const EnglishNumberWords& words);
Grammar en_decimal_words(const EnglishNumberWords& words);
Grammar en_time_words(const EnglishNumberWords& words);
Grammar en_money_words(const EnglishNumberWords& words);
// An article, an amount and the thing it names ("a $100 bill", "a one hundred dollar bill").
Grammar en_money_before_noun(const EnglishNumberWords& words);
Grammar en_date_words(const EnglishNumberWords& words);
// A whole date token for dates written year first, and the verbaliser of such tokens.
Grammar en_date_year_first(const EnglishNumberWords& words);
Grammar en_date_verbalizer();
// A word and a roman numeral after it ("Chapter IV", "Henry VIII").
Grammar en_roman_words(const EnglishNumberWords& words);
// The whitelist's abbreviations and titles ("Dr.", "doctor").
Grammar en_abbreviation_words(const EnglishNumberWords& words);
// A word of an ASCII capital and small letters ("Main").
Grammar capitalised_word();
// A street's name or an ordinal and a street abbreviation ("Main St.", "street"), and a title
// before a capitalised name ("St. Louis", "saint Louis").
Grammar en_street_words(const EnglishNumberWords& words);
Grammar en_title_words(const EnglishNumberWords& words);
// A number, "in" and a word or number after it ("1 in 5"): no inches.
Grammar en_word_in_words(const EnglishNumberWords& words);
Grammar en_measure_words(const EnglishNumberWords& words);
// Arithmetic with an "=" ("2+3=5", "x+1=2").
Grammar en_math_words(const EnglishNumberWords& words);
Grammar en_electronic_words(const EnglishAddressWords& words);
Grammar en_telephone_words(const EnglishTelephoneWords& words, const EnglishNumberWords& numbers);

// A class token: " tokens { <cls> { <field>: "<words>" } } " around what `words` writes.
Grammar class_token(const std::string& cls, const std::string& field, const Grammar& words);
// Reads the token text the driver writes for such a token and writes its words.
Grammar class_verbalizer(const std::string& cls, const std::string& field);

}  // namespace lexwright::grammargen
