// Hindi ordinals, read as the rule path reads them: digits and one ending ("vaan", "veen", "st",
// "nd", "rd", "th"), whatever the number. One to ten have words of their own; from eleven on the
// cardinal words take the ordinal ending.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_ordinal_words(const HindiWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto small = value_map(1, 10, [&](int v) { return sp(w.ordinals[static_cast<std::size_t>(v - 1)]); });
    const auto fromEleven = concat({star(accept("0")), unite({concat({nz, digit, plus(digit)}), concat({accept("1"), nz}),
                                                              concat({byte_class([](unsigned char b) { return b >= '2' && b <= '9'; }), digit})})});
    const auto large = concat({compose(fromEleven, hi_number(w)), insert(w.ordinalSuffix)});
    Grammar endings;
    endings.SetStart(endings.AddState());
    for (const char* e : {"vaan", "veen", "st", "nd", "rd", "th"}) ::fst::Union(&endings, accept(e));
    return compact(concat({unite({small, large}), remove(endings)}));
}

}  // namespace lexwright::grammargen
