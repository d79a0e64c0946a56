// English decimals, read as the rule path reads them: "3.14", ".5", "-0.25", and numbers with a
// scale word ("1.5 million", "5million") or a scale letter after a blank ("2.5 K"), the scale
// spoken as written. The fraction needs a digit, so a full stop after a number stays punctuation.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_decimal_words(const EnglishNumberWords& w) {
    const auto integer = en_number_words(w, NumberReading::Plain);
    const auto fraction = concat({cross(".", " point"), plus(en_spell_digits(w))});
    const auto minus = optional(cross("-", " minus"));
    const auto blanks = star(remove(" "));

    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& word : w.decimalScaleWords) ::fst::Union(&scale, concat({blanks, cross(word, sp(word))}));
    for (char letter : w.decimalScaleLetters) {
        const std::string l(1, letter);
        ::fst::Union(&scale, concat({plus(remove(" ")), cross(l, sp(l))}));
    }
    const auto withPoint = concat({minus, unite({concat({integer, fraction}), fraction}), optional(scale)});
    const auto withoutPoint = concat({minus, integer, scale});
    return compact(unite({withPoint, withoutPoint}));
}

}  // namespace lexwright::grammargen
