// English measures, read as the rule path reads them: an optional "-", a number (commas anywhere,
// at most one point) and a unit of the unit table, after a blank or, for units that are not one
// letter, straight after the number ("5 km", "5km", "1 m", "-2.5 kg", "50%"). One is singular,
// every other number plural. "1990 s" is a decade, not seconds. Also a number with a scale word
// before its unit ("5 million km", always plural), dimensions before an area or volume
// ("10x20 m2", "ten by twenty square meters"), and a decimal with a word after "-" or an "x"
// ("1.5-inch", "2.5x"). Rates ("5 mg/ml") are read after all of these.
#include "textnorm/grammar/generator/EnglishClasses.h"

#include <stdexcept>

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

    const auto units = compact(unite({concat({signedOrNot(integerOne), unitsOf(true, true)}),
                                      concat({signedOrNot(plural), unitsOf(false, false)}), pluralSeconds}));

    // "5 million km": one blank before the scale word (either case, spoken in lower case), blanks
    // before the unit.
    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& word : w.measureScaleWords) ::fst::Union(&scale, concat({remove_any_case(word), insert(sp(word))}));
    Grammar anyUnitPlural;
    anyUnitPlural.SetStart(anyUnitPlural.AddState());
    for (const auto& u : w.units) ::fst::Union(&anyUnitPlural, cross(u.written, sp(u.plural)));
    const auto scaled = concat({compose(dropCommas, number), remove(" "), scale, plus(remove(" ")), anyUnitPlural});

    // "10x20 m2": digits on both sides of the "x", one blank, an area or volume.
    std::vector<std::pair<std::string, std::string>> areas;
    for (const auto& [written, spoken] : w.areaVolumeUnits) areas.push_back({written, sp(spoken)});
    const auto size = compose(plus(digit), number);
    const auto by = unite({cross("x", sp(w.dimensionsBy)), cross("X", sp(w.dimensionsBy))});
    const auto dimensions = concat({size, by, size, remove(" "), string_map(areas)});

    // "1.5-inch" (the word as written), "2.5x": a point and digits after it are needed, but for a factor.
    const auto letters = plus(byte_class([](unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }));
    const auto pointNumber = concat({compose(dropCommas, number), cross(".", " point"), plus(en_spell_digits(w))});
    // A factor: "2.5x", "3x" ("three times").
    const auto times = unite({cross("x", " times"), cross("X", " times")});
    const auto withWord = unite({concat({pointNumber, unite({concat({cross("-", " "), letters}), times})}), concat({size, times})});

    // "5'11\"": whole feet and inches.
    const auto unitWords = [&](const std::string& written) {
        for (const auto& u : w.units) {
            if (u.written == written) return u;
        }
        throw std::logic_error("no English unit " + written);
    };
    const auto foot = unitWords("ft"), inch = unitWords("in");
    const auto wholeIn = [&](const EnglishNumberWords::Unit& u) {
        return unite({concat({compose(one, number), insert(sp(u.singular))}), concat({compose(notOne, number), insert(sp(u.plural))})});
    };
    const auto feetAndInches = concat({wholeIn(foot), remove("'"), wholeIn(inch), remove("\"")});

    // No text has two of these shapes: only a word reading has a point before its "-" or "x", only
    // dimensions have an "x" between digits, only a scaled measure a scale word.
    const auto measures = compact(unite({units, scaled, dimensions, withWord, feetAndInches}));
    // A rate where no unit reads the whole: a measure or a number, "/" and a unit spoken in the
    // singular ("5 mg/ml", "five milligrams per milliliter"; "100/s").
    std::vector<std::pair<std::string, std::string>> perUnit;
    for (const auto& u : w.units) perUnit.push_back({u.written, " per" + sp(u.singular)});
    const auto rates = concat({unite({measures, compose(dropCommas, number)}), blanks, remove("/"), blanks, string_map(perUnit)});
    return compact(unite({measures, without(rates, measures)}));
}

}  // namespace lexwright::grammargen
