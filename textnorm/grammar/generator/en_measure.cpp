// English measures, read as the rule path reads them: an optional "-", a number (commas anywhere,
// at most one point) and a unit of the unit table, after a blank or, for units that are not one
// letter, straight after the number ("5 km", "5km", "1 m", "-2.5 kg", "50%"). One is singular,
// every other number plural. "1990 s" is a decade, not seconds. Rates ("5 mg/ml") are read after
// the units. Dimensions ("10x20 m2"), scale words and "1.5-inch" are not in the grammar yet and
// keep another reading.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_measure_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto zero = accept("0");
    const auto zeros = star(zero);
    const auto comma = accept(",");
    const auto number = en_number_words(w, NumberReading::And);
    const auto dropCommas = star(unite({digit, remove(comma)}));
    const auto blanks = star(remove(" "));

    const auto one = concat({zeros, accept("1")});
    const auto notOne = unite({plus(zero), concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                               concat({zeros, nz, plus(digit)})});
    const auto integerOne = compose(compose(dropCommas, one), number);
    const auto integerOther = compose(compose(dropCommas, notOne), number);
    const auto fractionDigits = concat({star(remove(comma)), en_spell_digits(w), star(unite({en_spell_digits(w), remove(comma)}))});
    const auto decimal = concat({unite({concat({star(remove(comma)), insert(sp(w.ones[0]))}), compose(dropCommas, number)}),
                                 cross(".", " point"), fractionDigits});
    const auto plural = unite({integerOther, decimal});

    const auto isLetter = [](const std::string& k) { return k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0])); };
    const auto unitsOf = [&](bool singular, bool withSeconds) {
        Grammar g;
        g.SetStart(g.AddState());
        for (const auto& u : w.units) {
            if (u.written == "s" && !withSeconds) continue;
            const auto gap = isLetter(u.written) ? plus(remove(" ")) : blanks;
            ::fst::Union(&g, concat({gap, cross(u.written, sp(singular ? u.singular : u.plural))}));
        }
        return g;
    };
    const auto sign = concat({cross("-", " minus"), blanks});
    const auto signedOrNot = [&](const Grammar& n) { return unite({n, concat({sign, n})}); };

    // Seconds after a plural number, except four digits ending in 0 ("1990 s").
    const auto anything = star(byte_class([](unsigned char b) { return is_digit(b) || b == ',' || b == '.'; }));
    const auto notDecade = unite({concat({anything, byte_class([](unsigned char b) { return b == ',' || b == '.'; }), anything}),
                                  concat({digit, optional(digit), optional(digit)}), concat({digit, digit, digit, digit, plus(digit)}),
                                  concat({digit, digit, digit, nz})});
    Grammar seconds;
    seconds.SetStart(seconds.AddState());
    for (const auto& u : w.units) {
        if (u.written == "s") ::fst::Union(&seconds, concat({plus(remove(" ")), cross(u.written, sp(u.plural))}));
    }
    const auto pluralSeconds = unite({concat({sign, plural, seconds}), concat({compose(notDecade, plural), seconds})});

    const auto measures = compact(unite({concat({signedOrNot(integerOne), unitsOf(true, true)}),
                                         concat({signedOrNot(plural), unitsOf(false, false)}), pluralSeconds}));
    // A rate where no unit reads the whole: a measure or a number, "/" and a unit spoken in the
    // singular ("5 mg/ml", "five milligrams per milliliter"; "100/s").
    std::vector<std::pair<std::string, std::string>> perUnit;
    for (const auto& u : w.units) perUnit.push_back({u.written, " per" + sp(u.singular)});
    const auto rates = concat({unite({measures, compose(dropCommas, number)}), blanks, remove("/"), blanks, string_map(perUnit)});
    return compact(unite({measures, without(rates, measures)}));
}

}  // namespace lexwright::grammargen
