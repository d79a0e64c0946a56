// Mandarin decimals, read as the rule path reads them: "3.14", "-0.5", ".5", and a scale word at
// the end ("1.5wan", "3.5 yi"); the digits after the point are spoken one by one.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_decimal_words(const ChineseWords& w) {
    return point_decimal(zh_number(w), w.zero, w.minus, w.point, w.digits, w.decimalScales);
}

}  // namespace lexwright::grammargen
