// Mandarin decimals, read as the rule path reads them: "3.14", "-0.5", ".5", and a scale word at
// the end ("1.5wan", "3.5 yi"); the digits after the point are spoken one by one.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_decimal_words(const ChineseWords& w) {
    const auto integer = unite({compose(plus(byte_class(is_digit)), zh_number(w)), insert(sp(w.zero))});
    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& s : w.decimalScales) ::fst::Union(&scale, concat({star(remove(" ")), cross(s, sp(s))}));
    return compact(concat({optional(minus_sign(w.minus, false)), integer, cross(".", sp(w.point)), plus(digit_words(w.digits)),
                           optional(scale)}));
}

}  // namespace lexwright::grammargen
