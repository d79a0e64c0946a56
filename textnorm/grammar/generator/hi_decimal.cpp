// Hindi decimals, read as the rule path reads them: "12.5", ".5", "-3.75", and a scale word at the
// end ("2.5 crore", "1.5lakh"); the digits after the point are spoken one by one.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_decimal_words(const HindiWords& w) {
    return point_decimal(hi_number(w), w.hundred[0], w.minus, w.point, w.digits, w.decimalScales);
}

}  // namespace lexwright::grammargen
