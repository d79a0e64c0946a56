// Hindi decimals, read as the rule path reads them: "12.5", ".5", "-3.75", and a scale word at the
// end ("2.5 crore", "1.5lakh"); the digits after the point are spoken one by one.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_decimal_words(const HindiWords& w) {
    const auto integer = unite({compose(plus(byte_class(is_digit)), hi_number(w)), insert(sp(w.hundred[0]))});
    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& s : w.decimalScales) ::fst::Union(&scale, concat({star(remove(" ")), cross(s, sp(s))}));
    return compact(concat({optional(minus_sign(w.minus, false)), integer, cross(".", sp(w.point)), plus(digit_words(w.digits)),
                           optional(scale)}));
}

}  // namespace lexwright::grammargen
