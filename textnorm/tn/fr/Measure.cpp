#include "textnorm/tn/fr/Measure.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::measure {

static_assert(filled(UNITS));

namespace {

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    // Only the number itself: "environ 5 km" leaves a word unread, "1 2 km" holds two numbers.
    const auto read = read_number(number, {'.', true});
    if (!read) return std::nullopt;
    const auto value = integer_value(*read);
    if (!value) return std::nullopt;
    std::string out = read->negative ? "moins " : "";
    out += number_to_words(*value);
    if (read->decimal_mark) {
        // "5, km" has no fraction digits to speak.
        if (read->fraction.empty()) return std::nullopt;
        out.append(" virgule ").append(spell_digits(read->fraction)).append(" ").append(unit.plural);
        return out;
    }
    out.append(" ").append(*value == 1 ? unit.singular : unit.plural);
    return out;
}

}  // namespace

bool unit_matches(std::string_view text, std::string_view symbol) { return tn::unit_matches(text, symbol); }

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::fr::measure
