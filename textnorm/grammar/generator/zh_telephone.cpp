// Mandarin telephone numbers: digit groups read digit by digit with the Mandarin digit words.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar zh_telephone_words(const ChineseWords& w) { return telephone_words(w.telephone); }

}  // namespace lexwright::grammargen
