#pragma once
// Telephone numbers as the telephone rule of every language but English reads them.

#include "textnorm/grammar/generator/AsianTables.h"
#include "textnorm/grammar/generator/Combinators.h"

namespace lexwright::grammargen {

// Digit groups read digit by digit with `w.digits`, joined by ", "; a leading "+" spoken as
// `w.plus`, one further in passed over ("030+123 4567" is two groups). At least seven digits and
// one separator; a signed number or thousands ("1 000 000", "1.000.000") is the cardinal's.
Grammar telephone_words(const TelephoneWords& w);
// The same, thousands included and no full stop after the last digit: for a shape the language
// writes telephone numbers in.
Grammar telephone_words_with_thousands(const TelephoneWords& w);
// A telephone number, or one and a full stop after its last digit, which ends the sentence and is
// written after the words.
Grammar with_final_stop(const Grammar& telephone);

}  // namespace lexwright::grammargen
