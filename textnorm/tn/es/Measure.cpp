#include "textnorm/tn/es/Measure.h"

#include <utility>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::measure {

static_assert(filled(UNITS));

namespace {

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    // "el coche pesa 5 kg" leaves words unread, "3 4 kg" holds two numbers.
    auto n = read_measure_number(number, {'.', true}, "menos", "coma", number_to_words, spell_digits);
    if (!n) return std::nullopt;
    if (n->decimal) return n->words.append(" ").append(unit.plural);
    // The count takes the unit's gender: "ciento un metros", "veintiuna millas".
    const std::string_view noun = unit.singular.substr(0, unit.singular.find(' '));
    return before_noun(std::move(n->words), noun_is_feminine(noun).value_or(false))
        .append(" ")
        .append(n->value == 1 ? unit.singular : unit.plural);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::es::measure
