// German ordinals: digits and a final "." ("3.", "21."), up to nine digits besides leading zeros.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar de_ordinal(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    auto value = concat({star(accept("0")), byte_class(is_nonzero_digit)});
    for (int i = 0; i < 8; ++i) value = concat({value, optional(digit)});
    return compact(concat({compose(value, grouped_number(last_groups(g.words.ordinal, 3))), remove(".")}));
}

}  // namespace lexwright::grammargen
