// Japanese measures, read as the rule path reads them: an optional "-", a number ("5", "1,000",
// "1 000", "1.5", ".5", and "1,5" where the comma groups nothing) and a unit of the unit table,
// after a blank or, for units that are not one letter, straight after the number; one word per
// unit, whatever the number.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_measure_words(const JapaneseWords& w) {
    const auto integer = compose(measure_integer(), ja_number(w));
    const auto fraction = concat({cross(".", sp(w.point)), plus(digit_words(w.digits))});
    const auto number = unite({integer, concat({unite({integer, insert(sp(w.zero))}), fraction}),
                               lone_comma_decimal(ja_number(w), w.zero, w.point, w.digits)});
    return compact(concat({optional(minus_sign(w.minus, true)), number_and_unit(w.units, number, false)}));
}

}  // namespace lexwright::grammargen
