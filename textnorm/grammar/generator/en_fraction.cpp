// English fractions, read as the rule path reads them: a signed numerator, "/" (a blank on either
// side allowed) and a signed denominator, or digits with any ordinal suffix ("5/16th"); a whole
// number and a blank before it make a mixed number ("one and a half"). Denominators 2 to 4 have
// their own words, 1 is read "over one", others as ordinals, plural unless the numerator is 1.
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
    const auto number = en_number_words(w, NumberReading::Plain);
    const auto whole = signed_number(number);
    const auto numeratorOne = compose(concat({optional(accept("+")), star(accept("0")), accept("1")}), whole);
    const auto numeratorOther = without(whole, numeratorOne);

    Grammar suffix;
    suffix.SetStart(suffix.AddState());
    for (const char* s : {"st", "nd", "rd", "th"}) ::fst::Union(&suffix, language(remove_any_case(s)));
    const auto ordinal = compose(number, en_ordinal_last_word(w));
    const auto ordinals = optimize(unite({concat({optional(remove("+")), ordinal}), concat({cross("-", " minus"), ordinal}),
                                          concat({compose(plus(byte_class(is_digit)), ordinal), remove(suffix)})}));
    const auto valueOne = written_value('1', suffix);
    Grammar small;  // 2 to 4
    small.SetStart(small.AddState());
    Grammar singular = small, plural = small;
    for (char v = '2'; v <= '4'; ++v) {
        const auto& [one_, many] = w.fractionDenominators[static_cast<std::size_t>(v - '2')];
        const auto written = written_value(v, suffix);
        ::fst::Union(&small, written);
        ::fst::Union(&singular, concat({remove(written), insert(sp(one_))}));
        ::fst::Union(&plural, concat({remove(written), insert(sp(many))}));
    }
    const auto otherOrdinal = without(ordinals, unite({valueOne, small}));
    const auto slash = concat({optional(remove(" ")), remove("/"), optional(remove(" "))});

    const auto simple = [&](bool mixed) {
        Grammar f = unite({concat({whole, slash, remove(valueOne), insert(" over one")}),
                           concat({numeratorOther, slash, plural}),
                           concat({numeratorOne, slash, otherOrdinal}),
                           concat({numeratorOther, slash, otherOrdinal, insert("s")})});
        if (!mixed) {
            ::fst::Union(&f, concat({numeratorOne, slash, singular}));
            return f;
        }
        const auto half = written_value('2', suffix);
        ::fst::Union(&f, concat({remove(language(numeratorOne)), slash, remove(half), insert(" a half")}));
        ::fst::Union(&f, concat({numeratorOne, slash, compose(without(small, half), singular)}));
        return f;
    };
    return compact(unite({simple(false), concat({whole, remove(plus(accept(" "))), insert(" and"), simple(true)})}));
}

}  // namespace lexwright::grammargen
