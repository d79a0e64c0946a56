// Hindi measures, read as the rule path reads them: an optional "-", a number ("5", "1,000",
// "1 000", "1.5", ".5", and "1,5" where the comma groups nothing) and a unit of the unit table,
// after a blank or, for units that are not one letter, straight after the number. One is
// singular, every other number plural.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar measure_integer() {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto three = concat({digit, digit, digit});
    const auto blank = remove(unite({accept(" "), accept("\xC2\xA0"), accept("\xE2\x80\xAF")}));
    const auto blankGroups = concat({plus(digit), star(concat({blank, three}))});
    const auto firstGroup = concat({nz, optional(digit), optional(digit)});
    const auto commaGroups = concat({firstGroup, plus(concat({unite({remove(","), blank}), three}))});
    // With a comma anywhere the first group is one to three digits; blanks alone group freely.
    const auto hasComma = concat({star(byte_class([](unsigned char) { return true; })), accept(","),
                                  star(byte_class([](unsigned char) { return true; }))});
    return optimize(unite({blankGroups, compose(hasComma, commaGroups)}));
}

Grammar hi_measure_words(const HindiWords& w) {
    const auto digit = byte_class(is_digit);
    const auto number = hi_number(w);
    const auto integer = compose(measure_integer(), number);
    const auto one = compose(measure_integer(), compose(concat({star(accept("0")), accept("1")}), number));
    const auto fraction = concat({cross(".", sp(w.point)), plus(digit_words(w.digits))});
    const auto decimal = concat({unite({integer, insert(sp(w.hundred[0]))}), fraction});
    const auto notOne = compose(measure_integer(), compose(unite({plus(accept("0")), concat({star(accept("0")), byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                                                                 concat({star(accept("0")), byte_class(is_nonzero_digit), plus(digit)})}),
                                                          number));
    const auto sign = optional(minus_sign(w.minus, true));
    return compact(concat({sign, unite({number_and_unit(w.units, one, false), number_and_unit(w.units, unite({notOne, decimal, lone_comma_decimal(number, w.hundred[0], w.point, w.digits)}), true)})}));
}

}  // namespace lexwright::grammargen
