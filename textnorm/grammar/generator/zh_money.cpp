// Mandarin amounts of money, read as the rule path reads them: a sign before the amount ("¥12.34",
// "$1.05") or the yuan's "元" after it ("100元"); whole units and the first two digits after the
// point, the yuan's as jiao and fen, the others' after "dian"; or a number before a scale word
// ("¥5wan", "¥1.5yi").
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_money_words(const ChineseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto number = zh_number(w);
    const auto spell = digit_words(w.digits);
    const auto zeroDigit = accept("0");
    const auto blanks = star(remove(" "));
    const auto point = remove(".");

    Grammar all;
    all.SetStart(all.AddState());
    for (std::size_t i = 0; i < w.currencies.size(); ++i) {
        const auto& c = w.currencies[i];
        const auto name = sp(c.name);
        const auto build = [&](const Grammar& integerDigits) {
            const auto integer = compose(integerDigits, number);
            const auto zeroInteger = compose(integerDigits, remove(plus(zeroDigit)));
            const auto nonZeroInteger = compose(compose(integerDigits, concat({star(zeroDigit), nz, star(digit)})), number);
            // The first two digits after the point, later ones unspoken; none counts as zero.
            const auto tail = remove(star(digit));
            const auto zeroCents = unite({accept(""), concat({remove(zeroDigit), optional(concat({remove(zeroDigit), tail}))})});
            if (c.tenth.empty()) {
                // Both cent digits after "dian" when either is not zero ("12.5" is "dian wu ling").
                const auto cents = unite({concat({compose(nz, spell), unite({concat({spell, tail}), insert(sp(w.digits[0]))})}),
                                          concat({compose(zeroDigit, spell), compose(nz, spell), tail})});
                return unite({concat({integer, optional(concat({point, zeroCents})), insert(name)}),
                              concat({point, zeroCents, insert(sp(w.zero) + name)}),
                              concat({unite({integer, insert(sp(w.zero))}), point, insert(sp(w.point)), cents, insert(name)})});
            }
            const auto hundredth = unite({remove(zeroDigit), concat({compose(nz, number), insert(sp(c.hundredth))})});
            const auto nonZeroCents = unite({concat({compose(nz, number), insert(sp(c.tenth)), optional(concat({hundredth, tail}))}),
                                             concat({remove(zeroDigit), compose(nz, number), insert(sp(c.hundredth)), tail})});
            return unite({concat({nonZeroInteger, insert(name), optional(concat({point, unite({zeroCents, nonZeroCents})}))}),
                          concat({unite({zeroInteger, accept("")}), point, nonZeroCents}),
                          concat({zeroInteger, optional(concat({point, zeroCents})), insert(sp(w.zero) + name)}),
                          concat({point, zeroCents, insert(sp(w.zero) + name)})});
        };
        const auto afterSign = build(measure_integer());
        Grammar scale;
        scale.SetStart(scale.AddState());
        for (const auto& s : w.moneyScales) ::fst::Union(&scale, concat({blanks, cross(s, sp(s) + name)}));
        const auto scaled = concat({unite({compose(measure_integer(), number),
                                           concat({compose(measure_integer(), number), cross(".", sp(w.point)), plus(spell)})}),
                                    scale});
        ::fst::Union(&all, concat({remove(c.sign), blanks, unite({afterSign, scaled})}));
        if (i == 0) ::fst::Union(&all, concat({build(plus(digit)), blanks, remove(w.yuanAfter)}));
    }
    return compact(all);
}

}  // namespace lexwright::grammargen
