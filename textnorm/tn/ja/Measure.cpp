/*
 * Reads a number followed by a unit: the shared reader works with the UNITS table and
 * number_and_unit, which puts the spoken unit after the number words, as in "ichi ten go
 * kiroguramu" for "1.5 kg".
 */
#include "textnorm/tn/ja/Measure.h"

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::measure {

static_assert(filled(UNITS));

namespace {

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    auto n = read_measure_number(number, {',', true}, "mainasu", "ten", number_to_words, spell_digits);
    if (!n) return std::nullopt;
    return n->words.append(" ").append(unit.spoken);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::ja::measure
