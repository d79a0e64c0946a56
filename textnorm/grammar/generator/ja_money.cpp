// Japanese amounts of money, read as the rule path reads them: a sign before the amount ("¥500",
// "$1.50") or the yen's "円" after it ("500円"); whole units and the first two digits after the
// point as the minor unit, which the yen has not; or a number before a scale word ("¥3man",
// "$2.25oku"). A lone comma that groups nothing ("$1,5") is not in the grammar yet.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_money_words(const JapaneseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto number = ja_number(w);
    const auto integer = measure_integer();
    const auto zero = compose(integer, remove(plus(accept("0"))));
    const auto units = compose(compose(integer, concat({star(accept("0")), byte_class(is_nonzero_digit), star(digit)})), number);
    const auto noCents = unite({accept(""), concat({remove(accept("0")), optional(concat({remove(accept("0")), remove(star(digit))}))})});
    const auto point = remove(".");
    const auto blanks = star(remove(" "));

    Grammar all;
    all.SetStart(all.AddState());
    for (const auto& c : w.currencies) {
        const auto major = sp(c.major);
        Grammar plain;
        if (c.minor.empty()) {
            // A fraction is a decimal's, spoken without its trailing zeros.
            const auto spoken = digit_words(w.digits);
            const auto lastSpoken = compose(byte_class(is_nonzero_digit), spoken);
            const auto fraction = unite({concat({point, remove(star(accept("0")))}),
                                         concat({point, insert(sp(w.point)), star(spoken), lastSpoken, remove(star(accept("0")))})});
            const auto zeroWord = concat({zero, insert(sp(w.zero))});
            plain = unite({concat({units, optional(fraction), insert(major)}), concat({zeroWord, optional(fraction), insert(major)}),
                           concat({insert(sp(w.zero)), fraction, insert(major)})});
        } else {
            // The cents as written after the point: "5" is fifty, "05" five, later digits unspoken.
            std::vector<std::pair<std::string, std::string>> pairs;
            for (int v = 1; v <= 99; ++v) {
                std::string spoken;
                for (const auto& word : {w.places[1][static_cast<std::size_t>(v / 10)], w.places[0][static_cast<std::size_t>(v % 10)]}) {
                    if (!word.empty()) spoken += sp(word);
                }
                pairs.push_back({std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, spoken});
                if (v % 10 == 0) pairs.push_back({std::string(1, static_cast<char>('0' + v / 10)), spoken});
            }
            const auto centsWords = concat({string_map(pairs), remove(star(digit))});
            const auto cents = concat({centsWords, insert(sp(c.minor))});
            plain = unite({
                concat({units, optional(concat({point, noCents})), insert(major)}),
                concat({zero, optional(concat({point, noCents})), insert(sp(w.zero) + major)}),
                concat({point, remove(plus(accept("0"))), insert(sp(w.zero) + major)}),
                concat({units, insert(major), point, cents}),
                concat({optional(zero), point, cents}),
            });
        }
        Grammar scale;
        scale.SetStart(scale.AddState());
        for (const auto& s : w.moneyScales) ::fst::Union(&scale, concat({blanks, cross(s, sp(s) + major)}));
        const auto scaledNumber = unite({compose(integer, number),
                                         concat({compose(compose(unite({concat({byte_class(is_nonzero_digit), optional(digit), optional(digit),
                                                                                plus(concat({remove(","), digit, digit, digit}))}),
                                                                        plus(digit)}),
                                                                 plus(digit)),
                                                         number),
                                                 cross(".", sp(w.point)), plus(digit_words(w.digits))})});
        const auto amount = unite({plain, concat({scaledNumber, scale})});
        ::fst::Union(&all, concat({remove(c.sign), blanks, amount}));
        if (c.minor.empty()) ::fst::Union(&all, concat({amount, blanks, remove(w.yenAfter)}));
    }
    return compact(all);
}

}  // namespace lexwright::grammargen
