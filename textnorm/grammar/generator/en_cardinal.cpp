// English number words, and cardinals read as the rule path reads them: an optional "-", digits and commas; digit
// strings without commas that start with "0", or that are too long for number words, are spelled
// digit by digit; otherwise the value is spoken with "and" in its last group. Words come from the rule
// path's tables; every word is written with a blank before it (the driver trims).
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_spell_digits(const EnglishNumberWords& w) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.ones[d])});
    return string_map(pairs);
}

Grammar en_number_words(const EnglishNumberWords& w, NumberReading reading) {
    const bool withAnd = reading == NumberReading::And;
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto zero = accept("0");

    std::vector<std::pair<std::string, std::string>> hundredPairs, onePairs, twoPairs, teenHundreds;
    for (int d = 0; d <= 9; ++d) {
        const std::string ds(1, static_cast<char>('0' + d));
        hundredPairs.push_back({ds, d == 0 ? "" : sp(w.ones[d]) + " hundred"});
        if (d > 0) onePairs.push_back({ds, sp(w.ones[d])});
        teenHundreds.push_back({"1" + ds, sp(w.ones[10 + d]) + " hundred"});
    }
    for (int v = 0; v <= 99; ++v) {
        std::string words;
        if (v >= 20) {
            words = sp(w.tens[v / 10 - 2]);
            if (v % 10 != 0) words += sp(w.ones[v % 10]);
        } else if (v > 0) {
            words = sp(w.ones[v]);
        }
        twoPairs.push_back({std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, words});
    }
    const auto hundreds = string_map(hundredPairs);          // one digit, "0" says nothing
    const auto hundredsNz = compose(nz, hundreds);
    const auto oneNz = string_map(onePairs);                 // 1 to 9
    const auto twoAny = string_map(twoPairs);                // 00 to 99, "00" says nothing
    const auto twoNz = compose(concat({nz, digit}), twoAny);  // 10 to 99
    const auto twoNotZero = compose(unite({concat({nz, digit}), concat({zero, nz})}), twoAny);
    const auto threeNotZero =
        unite({concat({nz, digit, digit}), concat({zero, nz, digit}), concat({zero, zero, nz})});

    const auto group3 = optimize(concat({hundreds, twoAny}));
    const auto andTail = optimize(unite({cross("00", ""), concat({insert(" and"), twoNotZero})}));
    Grammar last = group3;
    if (withAnd) last = optimize(unite({concat({remove("0"), twoAny}), concat({hundredsNz, andTail})}));
    // Amounts say "and" before a last group below 100 too: "one thousand and five".
    if (reading == NumberReading::Amount) {
        last = optimize(unite({cross("000", ""), concat({remove("0"), insert(" and"), twoNotZero}),
                               concat({hundredsNz, andTail})}));
    }
    const auto lead = optimize(unite({oneNz, twoNz, concat({hundredsNz, twoAny})}));
    Grammar leadAnd = lead;
    if (reading != NumberReading::Plain) leadAnd = optimize(unite({oneNz, twoNz, concat({hundredsNz, andTail})}));
    // With "and" the reading is the rule path's 128-bit one, whose quintillion count runs to 1999
    // ("fifteen hundred quintillion"); without, the signed 64-bit one, whose count is 1 to 9 (up
    // to 8 here: nine quintillion and more is left to the name reading).
    Grammar leadQuintillion = compose(byte_class([](unsigned char b) { return b >= '1' && b <= '8'; }), oneNz);
    if (withAnd) leadQuintillion = optimize(unite({lead, concat({string_map(teenHundreds), twoAny})}));

    const auto inner = [&](std::size_t power) {
        return optimize(unite({cross("000", ""), concat({compose(threeNotZero, group3), insert(sp(w.scales[power]))})}));
    };
    std::vector<Grammar> tails(w.scales.size());
    tails[1] = last;
    for (std::size_t i = 2; i < tails.size(); ++i) tails[i] = optimize(concat({inner(i - 1), tails[i - 1]}));

    Grammar significant = leadAnd;
    for (std::size_t i = 1; i < tails.size(); ++i) {
        const auto& first = i + 1 == tails.size() ? leadQuintillion : lead;
        ::fst::Union(&significant, concat({first, insert(sp(w.scales[i])), tails[i]}));
    }
    const auto allZeros = concat({remove(plus(zero)), insert(sp(w.ones[0]))});
    Grammar number = concat({star(remove(zero)), optimize(significant)});
    ::fst::Union(&number, allZeros);
    return compact(std::move(number));
}

Grammar en_cardinal_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto zero = accept("0");
    const auto spell = en_spell_digits(w);
    const auto number = en_number_words(w, NumberReading::And);

    const auto comma = accept(",");
    const auto digitOrComma = unite({digit, comma});
    const auto withoutCommas = star(unite({digit, remove(comma)}));
    const auto body = optimize(compose(withoutCommas, number));

    // A code ("007") is spelled, and so is a run of digits too long for number words.
    const auto plainNumber = compose(concat({nz, star(digit)}), number);
    const auto beyondWords = without(compose(concat({nz, plus(digit)}), plus(spell)), plainNumber);
    const auto spelled = optimize(unite({concat({compose(zero, spell), plus(spell)}), beyondWords}));
    const auto negative = concat({cross("-", " minus"), body});
    const auto withComma = compose(concat({star(digitOrComma), comma, star(digitOrComma)}), body);
    const auto oneDigit = compose(zero, number);
    const auto shortNumber = plainNumber;
    // In running text a comma after a number is punctuation: the class ends with a digit.
    const auto endsWithDigit = concat({star(digitOrComma), digit});
    const auto minus = accept("-");
    return compact(compose(concat({optional(minus), endsWithDigit}),
                           unite({spelled, negative, withComma, oneDigit, shortNumber})));
}

}  // namespace lexwright::grammargen
