// Japanese telephone numbers: digit groups read digit by digit with the Japanese digit words.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar ja_telephone_words(const JapaneseWords& w) { return telephone_words(w.telephone); }

}  // namespace lexwright::grammargen
