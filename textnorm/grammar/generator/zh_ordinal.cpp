// Mandarin ordinals, read as the rule path reads them: "第3" and "第 12", or digits before "st",
// "nd", "rd" or "th" whatever the number: "di" and the cardinal words of a number of 1 or more.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_ordinal_words(const ChineseWords& w) {
    const auto positive = compose(concat({star(accept("0")), byte_class(is_nonzero_digit), star(byte_class(is_digit))}), zh_number(w));
    const auto endings = remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")}));
    return compact(concat({insert(sp(w.di)), unite({concat({remove("\u7B2C"), star(remove(" ")), positive}), concat({positive, endings})})}));
}

}  // namespace lexwright::grammargen
