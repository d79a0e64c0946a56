#pragma once
// The German, Spanish and French classes of the grammar path, and what they share. Each class
// writes the spoken words of one written form; the words come from the rule path's tables, so
// both paths speak alike. Every word is written with a blank before it (the driver trims).

#include "textnorm/grammar/generator/Combinators.h"
#include "textnorm/grammar/generator/EuropeanTables.h"
#include "textnorm/grammar/generator/Members.h"

#include "textnorm/tn/common/Regnal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

// The pieces of a language's classes, built once. The number readings are spoken by the verbaliser:
// in the classifier, `number` and its kin pass the digits they read on between marks, and the
// verbaliser reads them with `numberWords` (or `numberBeforeNounWords`). All classes and currencies
// then share one copy of each reading, where each had its own in the classifier.
struct EuropeanGrammars {
    EuropeanWords words;
    Grammar numberWords;            // digit strings (leading zeros allowed) to the cardinal's words
    Grammar numberBeforeNounWords;  // the same, as it stands before a noun
    bool distinctBeforeNoun = false;  // whether the two differ
    Grammar numberBeforeFeminineWords;  // the same before a feminine noun
    bool distinctFeminine = false;      // whether it differs from the cardinal's
    Grammar number;            // the digits `numberWords` reads, marked for the verbaliser
    Grammar numberBeforeNoun;  // the same for `numberBeforeNounWords`
    Grammar numberBeforeFeminine;  // and for `numberBeforeFeminineWords`
    // Amounts, read as far as the cardinal reads.
    Grammar amount, amountBeforeNoun;
    Grammar spelled;           // one or more digits, each as its word
    float weight(const std::string& cls) const;
};
EuropeanGrammars european_grammars(EuropeanWords words);

// The last `groups` groups of a reading.
GroupedNumberWords last_groups(const GroupedNumberWords& w, std::size_t groups);
// Digit strings of at most three digits per group, or zeros only, to the words of their value.
Grammar grouped_number(const GroupedNumberWords& w);
// The digits of a whole number as written: plain, "." between groups of three, blanks between
// groups of three (with `blanks`), or "," between groups of three (with `commas`).
Grammar integer_digits(bool blanks, bool commas);
// The text in any letter case.
Grammar either_case(const std::string& lower);
// One or more blanks read as nothing.
Grammar blanks();

// A class token of this language: it costs less than a name token, and more than nothing, so a
// text is read in as few tokens as it can be; among classes that read the same text the rule
// path's order decides.
Grammar european_token(const EuropeanGrammars& g, const std::string& cls, const Grammar& words);

// Shared readings, each with the language's words.
Grammar european_cardinal(const EuropeanGrammars& g, bool dotGroupsOnly);
// The cardinal and one of the counted nouns after it, the count read as before that noun.
Grammar european_counted(const EuropeanGrammars& g, bool dotGroupsOnly);
// A decimal mark of "," (and, with `point`, a lone "." that groups nothing) with digits after it,
// then an optional scale word.
Grammar european_decimal(const EuropeanGrammars& g, bool point);
Grammar european_money(const EuropeanGrammars& g);
Grammar european_measure(const EuropeanGrammars& g);
Grammar european_telephone(const EuropeanGrammars& g);
// Fractions of one digit over 2 to 10 ("1/2").
Grammar european_fraction(const EuropeanGrammars& g);
Grammar european_electronic(const EuropeanGrammars& g);
// Day, month and year as digits split by `separators`, and a year's words (`year`, where the
// language reads some years otherwise than the cardinal).
Grammar digit_date(const EuropeanGrammars& g, const std::string& separators, const Grammar* year = nullptr);
Grammar year_words(const EuropeanGrammars& g);
// Days 1 to 31 (one or two digits) and four-digit years to their words, and the month names in
// any letter case to the names as spoken.
std::vector<std::pair<std::string, std::string>> day_pairs(const EuropeanGrammars& g);
Grammar month_name(const EuropeanGrammars& g);
Grammar four_digit_year(const EuropeanGrammars& g);
// An English month name first in any letter case ("march 3rd, 2024", "May 5"), read as the
// language's date of that day and month: the day with "st", "nd", "rd" or "th" after it, then a
// year after a "," or blanks (of up to nine digits, read by `year` where given).
Grammar month_name_first(const EuropeanGrammars& g, const Grammar* year = nullptr);
// Reads one of the endings and writes nothing.
Grammar removed_endings(std::initializer_list<const char*> endings);
Grammar decade(const EuropeanGrammars& g, const Grammar* year = nullptr);
// "H:MM" (blanks around the parts), to the clock's words.
Grammar colon_clock(const EuropeanGrammars& g);
// Hours 0 to 23 and minutes 0 to 59 as written (leading zeros allowed) to two digits.
Grammar hour_digits();
Grammar minute_digits();
Grammar clock_words(const EuropeanGrammars& g);  // "HHMM" to the clock's words

// A monarch's name as written, to its lower case, then blanks and a roman numeral of `from` to
// tn::kLargestRegnal spoken by `words` (given the name's gender), with a blank before the name;
// `firstForms` are further written forms of the first numeral and the gender they go with ("Ier").
Grammar regnal_numeral_after_name(const std::vector<tn::RegnalName>& names, std::uint32_t from,
                                  const std::function<std::string(std::uint32_t, bool)>& words,
                                  const std::vector<std::pair<std::string, bool>>& firstForms = {});
// A monarch's name and a lone "I", "V" or "X" with a stop after it, as written: a name's initial
// ("Marie X., 34 ans", "Luis V. Pérez"), one class that costs less than the numeral's reading and
// the stop.
Grammar initial_after_name(const std::vector<tn::RegnalName>& names);

// The classes, one source each.
Grammar de_cardinal(const EuropeanGrammars& g);
Grammar de_ordinal(const EuropeanGrammars& g);
Grammar de_decimal(const EuropeanGrammars& g);
Grammar de_money(const EuropeanGrammars& g);
Grammar de_date(const EuropeanGrammars& g);
Grammar de_time(const EuropeanGrammars& g);
Grammar de_measure(const EuropeanGrammars& g);
Grammar de_electronic(const EuropeanGrammars& g);
Grammar de_telephone(const EuropeanGrammars& g);
// A German word in lower case (as given) or with a capital first letter, written as it is.
Grammar de_lower_or_capital(std::string_view word);
// German years: 1100 to 1999 in hundreds, other digit strings `digits` reads as the cardinal.
Grammar de_year(const EuropeanGrammars& g, const Grammar& digits);
// The four digits of 1100 to 1999, to the year's words.
Grammar de_year_hundreds();
// A lower-case word after a number, written as it is (with a blank before it): not a date's
// preposition or a year's word before it of one word, which begin a reading of their own.
Grammar de_lower_case_word();
Grammar es_cardinal(const EuropeanGrammars& g);
Grammar es_ordinal(const EuropeanGrammars& g);
Grammar es_decimal(const EuropeanGrammars& g);
Grammar es_money(const EuropeanGrammars& g);
Grammar es_date(const EuropeanGrammars& g);
Grammar es_time(const EuropeanGrammars& g);
Grammar es_measure(const EuropeanGrammars& g);
Grammar es_electronic(const EuropeanGrammars& g);
Grammar es_telephone(const EuropeanGrammars& g);
Grammar fr_cardinal(const EuropeanGrammars& g);
Grammar fr_ordinal(const EuropeanGrammars& g);
Grammar fr_decimal(const EuropeanGrammars& g);
Grammar fr_money(const EuropeanGrammars& g);
Grammar fr_date(const EuropeanGrammars& g);
Grammar fr_time(const EuropeanGrammars& g);
Grammar fr_measure(const EuropeanGrammars& g);
Grammar fr_electronic(const EuropeanGrammars& g);
Grammar fr_telephone(const EuropeanGrammars& g);

// A language's classifier and verbaliser with the classes given as (name, words).
std::vector<Member> european_members(const std::string& lang, const EuropeanGrammars& g,
                                     const std::vector<std::pair<std::string, Grammar>>& classes);

}  // namespace lexwright::grammargen
