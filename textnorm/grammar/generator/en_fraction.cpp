// English fractions, read as the rule path reads them: a signed numerator, "/" (a blank on either
// side allowed) and a signed denominator, or digits with any ordinal suffix ("5/16th"); a whole
// number and a blank before it make a mixed number ("one and a half"). Denominators 2 to 4 have
// their own words, 1 is read "over one", others as ordinals, plural unless the numerator is 1.
// Without an ordinal ending only small denominators make a fraction (2 to 10 under one digit, 100
// and 1000 under a smaller number); otherwise the two numbers are read side by side ("24/7").
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

namespace {

// A signed number as the rule path speaks it: "+" silent, "-" as "minus" unless the value is zero.
Grammar signed_number(const Grammar& number) {
    const auto digit = byte_class(is_digit);
    const auto zeros = plus(accept("0"));
    const auto nonzero = concat({star(digit), byte_class(is_nonzero_digit), star(digit)});
    return optimize(unite({concat({optional(remove("+")), number}), concat({remove("-"), compose(zeros, number)}),
                           concat({cross("-", " minus"), compose(nonzero, number)})}));
}

// The written forms of the value `v` (1 to 4): signed digits, or digits and an ordinal suffix.
Grammar written_value(char v, const Grammar& suffix) {
    const auto digits = concat({star(accept("0")), accept(std::string(1, v))});
    return unite({concat({optional(accept("+")), digits}), concat({digits, suffix})});
}

}  // namespace

Grammar en_fraction_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto zeros = star(accept("0"));
    const auto number = en_number_words(w, NumberReading::Plain);
    const auto whole = signed_number(number);
    const auto numeratorOne = compose(concat({optional(accept("+")), zeros, accept("1")}), whole);
    const auto numeratorOther = without(whole, numeratorOne);
    // The numerators a denominator without an ordinal ending is a fraction under: one digit for 2
    // to 10, fewer digits than the denominator for 100 and 1000.
    const auto sign = optional(unite({accept("+"), accept("-")}));
    const auto oneDigit = concat({sign, zeros, digit});
    const auto belowHundred = concat({sign, zeros, optional(digit), digit});
    const auto belowThousand = concat({sign, zeros, optional(digit), optional(digit), digit});

    Grammar suffix;
    suffix.SetStart(suffix.AddState());
    for (const char* s : {"st", "nd", "rd", "th"}) ::fst::Union(&suffix, language(remove_any_case(s)));
    const auto ordinal = compose(number, en_ordinal_last_word(w));
    const auto ordinals = optimize(unite({concat({optional(remove("+")), ordinal}), concat({cross("-", " minus"), ordinal}),
                                          concat({compose(plus(byte_class(is_digit)), ordinal), remove(suffix)})}));
    const auto plainValue = [&](const std::string& v) { return concat({optional(accept("+")), zeros, accept(v)}); };
    const auto valueOne = written_value('1', suffix);
    const auto suffixed = concat({plus(digit), suffix});
    // Denominators 2 to 4 have words of their own; others are ordinals, plural unless the numerator is 1.
    Grammar smallPlain, smallSuffixed;
    for (Grammar* g : {&smallPlain, &smallSuffixed}) g->SetStart(g->AddState());
    Grammar singularPlain = smallPlain, pluralPlain = smallPlain, singularSuffixed = smallPlain, pluralSuffixed = smallPlain;
    for (char v = '2'; v <= '4'; ++v) {
        const auto& [one_, many] = w.fractionDenominators[static_cast<std::size_t>(v - '2')];
        const auto plainWritten = plainValue(std::string(1, v));
        const auto suffixWritten = concat({zeros, accept(std::string(1, v)), suffix});
        ::fst::Union(&smallPlain, plainWritten);
        ::fst::Union(&smallSuffixed, suffixWritten);
        ::fst::Union(&singularPlain, concat({remove(plainWritten), insert(sp(one_))}));
        ::fst::Union(&pluralPlain, concat({remove(plainWritten), insert(sp(many))}));
        ::fst::Union(&singularSuffixed, concat({remove(suffixWritten), insert(sp(one_))}));
        ::fst::Union(&pluralSuffixed, concat({remove(suffixWritten), insert(sp(many))}));
    }
    const auto small = unite({smallPlain, smallSuffixed});
    const auto ordinalsUpToTen =
        compose(concat({optional(accept("+")), zeros, unite({byte_class([](unsigned char b) { return b >= '5' && b <= '9'; }), accept("10")})}),
                ordinals);
    const auto ordinalHundred = compose(plainValue("100"), ordinals);
    const auto ordinalThousand = compose(plainValue("1000"), ordinals);
    const auto ordinalSuffixed = without(compose(suffixed, ordinals), unite({valueOne, small}));
    const auto slash = concat({optional(remove(" ")), remove("/"), optional(remove(" "))});

    // A numerator under `numerators` (all when empty), "/", and the denominator in the singular
    // after 1 and the plural otherwise.
    const auto over = [&](const Grammar* numerators, const Grammar& singular, const Grammar& plural) {
        const auto one = numerators ? compose(*numerators, numeratorOne) : numeratorOne;
        const auto other = numerators ? compose(*numerators, numeratorOther) : numeratorOther;
        return unite({concat({one, slash, singular}), concat({other, slash, plural})});
    };
    const auto ordinalPlural = [&](const Grammar& g) { return concat({g, insert("s")}); };
    const auto simple = [&](bool mixed) {
        // In a mixed number one over two is "a half".
        const auto halfPlain = plainValue("2");
        const auto halfSuffixed = concat({zeros, accept("2"), suffix});
        const auto singularP = mixed ? compose(without(smallPlain, halfPlain), singularPlain) : singularPlain;
        const auto singularS = mixed ? compose(without(smallSuffixed, halfSuffixed), singularSuffixed) : singularSuffixed;
        Grammar f = unite({concat({whole, slash, remove(valueOne), insert(" over one")}),
                           over(&oneDigit, singularP, pluralPlain),
                           over(nullptr, singularS, pluralSuffixed),
                           over(&oneDigit, ordinalsUpToTen, ordinalPlural(ordinalsUpToTen)),
                           over(&belowHundred, ordinalHundred, ordinalPlural(ordinalHundred)),
                           over(&belowThousand, ordinalThousand, ordinalPlural(ordinalThousand)),
                           over(nullptr, ordinalSuffixed, ordinalPlural(ordinalSuffixed))});
        if (mixed) {
            ::fst::Union(&f, concat({remove(language(numeratorOne)), slash, remove(unite({halfPlain, halfSuffixed})), insert(" a half")}));
        }
        return f;
    };
    const auto fractions = simple(false);
    // Two numbers side by side where no fraction is written ("24/7", "twenty four seven").
    const auto numbers = without(concat({whole, slash, whole}), fractions);
    return compact(unite({fractions, numbers, concat({whole, remove(plus(accept(" "))), insert(" and"), simple(true)})}));
}

}  // namespace lexwright::grammargen
