#include "textnorm/tn/de/Measure.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/Units.h"
#include "textnorm/tn/de/NumberWords.h"

namespace lexwright::tn::de::measure {

static_assert(filled(UNITS));

namespace {

std::optional<std::string> number_and_unit(std::string_view number, const UnitInfo& unit) {
    // Only the number itself: "ab5 km" leaves a word unread, "3 4 km" holds two numbers.
    const auto read = read_number(number, {'.', true});
    if (!read) return std::nullopt;
    const auto value = integer_value(*read);
    if (!value) return std::nullopt;
    std::string out = read->negative ? "minus " : "";
    if (read->decimal_mark) {
        // "5, km" has no fraction digits to speak.
        if (read->fraction.empty()) return std::nullopt;
        out.append(number_to_words(*value)).append(" komma ").append(spell_digits(read->fraction));
        return out.append(" ").append(unit.plural);
    }
    out.append(*value == 1 ? std::string("ein") : number_to_words(*value));
    return out.append(" ").append(*value == 1 ? unit.singular : unit.plural);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_measure(text, UNITS, number_and_unit); }

}  // namespace lexwright::tn::de::measure
