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
    // "uno" before a unit is "un": "ciento un metros", "veintiun kilogramos"; "veintiuno mil" stays.
    return shorten_before_noun(std::move(n->words)).append(" ").append(n->value == 1 ? unit.singular : unit.plural);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::es::measure
