/*
 * Reads a number followed by a unit symbol: the shared reader splits the text and looks up the
 * unit, and the callback here puts the Hindi words together.
 */
#include "textnorm/tn/hi/Measure.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::measure {

static_assert(filled(UNITS));

namespace {

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    auto n = read_measure_number(number, {',', true}, "rhin", "dashmlav", number_to_words, spell_digits);
    if (!n) return std::nullopt;
    // Only a whole 1 takes the singular: "1 h" gives "ek ghanta", while "1.5 h" counts as a
    // decimal and gives "ghante".
    return n->words.append(" ").append(!n->decimal && n->value == 1 ? unit.singular : unit.plural);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::hi::measure
