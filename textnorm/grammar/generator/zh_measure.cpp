// Mandarin measures, read as the rule path reads them: percentages ("50%", "-1.5%": "bai fen zhi"
// before the number), and a number of sign, digits, blanks before groups of three and a point
// ("5 km", "3.5kg", "1 000 m", ".5 l") before a unit of the unit table, after a blank or, for units
// that are not one letter, straight after the number. Commas among the digits after the point are
// passed over by the rule and are not in the grammar yet.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_measure_words(const ChineseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto number = zh_number(w);
    const auto spell = plus(digit_words(w.digits));
    const auto blanks = star(remove(" "));
    const auto sign = optional(minus_sign(w.minus, true));

    const auto percentNumber = unite({compose(plus(digit), number), concat({compose(plus(digit), number), cross(".", sp(w.point)), spell})});
    const auto percent = concat({sign, insert(sp(w.percent)), percentNumber, blanks, remove("%")});

    const auto blank = remove(unite({accept(" "), accept("\xC2\xA0"), accept("\xE2\x80\xAF")}));
    const auto integer = compose(concat({plus(digit), star(concat({blank, digit, digit, digit}))}), number);
    const auto quantity = unite({integer, concat({unite({integer, insert(sp(w.zero))}), cross(".", sp(w.point)), spell})});
    return compact(unite({percent, concat({sign, number_and_unit(w.units, quantity, false)})}));
}

}  // namespace lexwright::grammargen
