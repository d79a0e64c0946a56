// Japanese ordinals, read as the rule path reads them: a number of 1 or more after "第" ("第3"),
// or before "st", "nd", "rd" or "th" whatever the number ("3rd"): "dai" and the cardinal words.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_ordinal_words(const JapaneseWords& w) {
    const auto positive = compose(concat({star(accept("0")), byte_class(is_nonzero_digit), star(byte_class(is_digit))}), ja_number(w));
    const auto endings = remove(unite({accept("st"), accept("nd"), accept("rd"), accept("th")}));
    return compact(concat({insert(sp(w.dai)), unite({concat({remove("\u7B2C"), positive}), concat({positive, endings})})}));
}

}  // namespace lexwright::grammargen
