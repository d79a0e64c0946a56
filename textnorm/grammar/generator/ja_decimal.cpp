// Japanese decimals, read as the rule path reads them: "3.14", ".5", "-2.5", "1,234.5", a comma
// that groups no thousands as the decimal mark ("3,5"), and a scale word at the end ("1.5man",
// "2.5 oku"); the digits after the mark are spoken one by one.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_decimal_words(const JapaneseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = ja_number(w);
    const auto zeroWord = insert(sp(w.zero));
    const auto three = concat({digit, digit, digit});
    // The integer part before a point: plain digits, or "," before groups of three.
    const auto commaGrouped = concat({nz, optional(digit), optional(digit), plus(concat({remove(","), three}))});
    const auto beforePoint = unite({compose(unite({plus(digit), commaGrouped}), number), zeroWord});
    const auto fraction = plus(digit_words(w.digits));
    const auto withPoint = concat({beforePoint, cross(".", sp(w.point)), fraction});
    const auto beforeComma = lone_comma_decimal(number, w.zero, w.point, w.digits);
    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& s : w.decimalScales) ::fst::Union(&scale, concat({star(remove(" ")), cross(s, sp(s))}));
    return compact(concat({optional(minus_sign(w.minus, false)), unite({withPoint, beforeComma}), optional(scale)}));
}

}  // namespace lexwright::grammargen
