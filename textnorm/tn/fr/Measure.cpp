#include "textnorm/tn/fr/Measure.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::measure {

static_assert(filled(UNITS));

namespace {

// A unit's gender is its first word's; the pound ("livre") is left out of the nouns for the book.
bool is_feminine_unit(const UnitInfo& unit) {
    const std::string_view noun = unit.singular.substr(0, unit.singular.find(' '));
    return noun == "livre" || is_feminine_noun(noun);
}

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    // "environ 5 km" leaves a word unread, "1 2 km" holds two numbers.
    auto n = read_measure_number(number, {'.', true}, "moins", "virgule", number_to_words, spell_digits);
    if (!n) return std::nullopt;
    if (n->decimal) return n->words.append(" ").append(unit.plural);
    return before_noun(std::move(n->words), is_feminine_unit(unit)).append(" ").append(n->value == 1 ? unit.singular : unit.plural);
}

}  // namespace

bool unit_matches(std::string_view text, std::string_view symbol) { return tn::unit_matches(text, symbol); }

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::fr::measure
