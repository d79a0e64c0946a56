// Telephone numbers read digit by digit, group by group: "030 1234567", "(030) 123-4567", "+49 30 123".
#include "textnorm/grammar/generator/TelephoneClass.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

// Nine digits in three groups of three, the first 6 to 9 ("600 123 456"), are a telephone number
// as Spanish writes one, though they look like thousands.
Grammar es_telephone(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    const auto first = byte_class([](unsigned char b) { return b >= '6' && b <= '9'; });
    const auto national = concat({first, digit, digit, accept(" "), digit, digit, digit, accept(" "), digit, digit, digit});
    const auto words = telephone_words_with_thousands({g.words.telephonePlus, g.words.telephoneDigits});
    return compact(unite({european_telephone(g), with_final_stop(compose(national, words))}));
}

}  // namespace lexwright::grammargen
