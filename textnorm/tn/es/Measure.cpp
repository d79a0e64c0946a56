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
    // Only the number itself: "pesa 5 kg" leaves a word unread, "3 4 kg" holds two numbers.
    const auto read = read_number(number, {'.', true});
    if (!read) return std::nullopt;
    const auto value = integer_value(*read);
    if (!value) return std::nullopt;
    std::string out = read->negative ? "menos " : "";
    out += number_to_words(*value);
    if (read->decimal_mark) {
        // "5, m" has no fraction digits to speak.
        if (read->fraction.empty()) return std::nullopt;
        return out.append(" coma ").append(spell_digits(read->fraction)).append(" ").append(unit.plural);
    }
    // "uno" before a unit is "un": "ciento un metros", "veintiun kilogramos"; "veintiuno mil" stays.
    return shorten_before_noun(std::move(out)).append(" ").append(*value == 1 ? unit.singular : unit.plural);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::es::measure
