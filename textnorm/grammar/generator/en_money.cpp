// English amounts of money, read as the rule path reads them: a currency symbol, then digits with
// commas and at most one point ("$5", "$1,000", "$1.50", "£0.05", "$.5", "$3.14159"), or with a
// scale word or letter ("$2.5m", "$3 billion"); the symbol may close the amount instead ("5 €",
// "2.50€") and a minus sign may open it ("-$5", "-5 €"). Rates ("$15/hr") are not in the grammar yet and
// keep their name reading.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_money_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto zero = accept("0");
    const auto zeros = star(zero);
    const auto comma = accept(",");
    const auto amount = en_number_words(w, NumberReading::Amount);

    // Integer parts as written (commas anywhere) to their digits, and digit strings by value.
    const auto dropCommas = star(unite({digit, remove(comma)}));
    const auto one = concat({zeros, accept("1")});
    const auto notOne = unite({plus(zero), concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                               concat({zeros, nz, plus(digit)})});
    const auto nonZero = concat({zeros, nz, star(digit)});
    const auto zeroOrEmpty = star(unite({zero, remove(comma)}));

    // Cents from the digits after the point: "5" is fifty, "05" five, trailing zeros do not count.
    std::vector<std::pair<std::string, std::string>> twoDigitWords;
    for (int v = 1; v <= 99; ++v) {
        std::string words;
        if (v >= 20) {
            words = sp(w.tens[v / 10 - 2]);
            if (v % 10 != 0) words += sp(w.ones[v % 10]);
        } else {
            words = sp(w.ones[v]);
        }
        twoDigitWords.push_back({std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, words});
    }
    const auto subunitDigits = unite({concat({digit, digit, remove(zeros)}), concat({digit, insert("0")})});
    // "$5." at a sentence's end keeps its full stop: zero cents need a digit.
    const auto subunitZero = remove(plus(zero));
    const auto manyDecimals = concat({digit, digit, star(digit), nz, zeros});  // three or more significant

    const auto point = remove(".");
    const auto plain = en_number_words(w, NumberReading::Plain);
    Grammar scale;
    scale.SetStart(scale.AddState());
    for (const auto& word : w.moneyScaleWords) ::fst::Union(&scale, concat({star(remove(" ")), cross(word, sp(word))}));
    for (const auto& [letter, word] : w.moneyScaleLetters) {
        const std::string lower(1, letter), upper(1, static_cast<char>(letter - 'a' + 'A'));
        ::fst::Union(&scale, concat({star(remove(" ")), unite({cross(lower, sp(word)), cross(upper, sp(word))})}));
    }
    const auto spellWithCommas = plus(unite({en_spell_digits(w), remove(comma)}));
    const auto scaledNumber = unite({compose(dropCommas, plain),
                                     concat({compose(plus(digit), plain), cross(".", " point"),
                                             compose(concat({star(comma), digit, star(unite({digit, comma}))}), spellWithCommas)})});
    Grammar all;
    all.SetStart(all.AddState());
    for (const auto& c : w.currencies) {
        const auto units = unite({concat({compose(one, amount), insert(sp(c.singular))}),
                                  concat({compose(notOne, amount), insert(sp(c.plural))})});
        std::vector<std::pair<std::string, std::string>> subunitPairs;
        for (const auto& [digits, words] : twoDigitWords) {
            subunitPairs.push_back({digits, words + sp(digits == "01" ? c.subunitSingular : c.subunitPlural)});
        }
        const auto subunits = compose(subunitDigits, string_map(subunitPairs));
        const auto unitsOf = [&](const Grammar& digits) { return compose(compose(dropCommas, digits), units); };

        const auto whole = compose(dropCommas, units);
        const auto withCents = unite({
            concat({unitsOf(nonZero), point, subunits}),
            concat({unitsOf(nonZero), point, subunitZero}),
            concat({remove(zeroOrEmpty), point, subunits}),
            concat({remove(zeroOrEmpty), point, subunitZero, insert(" zero" + sp(c.plural))}),
        });
        const auto pointDigits = concat({cross(".", " point"), compose(manyDecimals, plus(en_spell_digits(w)))});
        const auto manyDigits = concat({unite({star(remove(comma)), compose(dropCommas, amount)}),
                                        pointDigits, insert(sp(c.plural))});
        // "$0.000" has no significant digit: it is zero, not a reading of three digits.
        const auto scaled = concat({scaledNumber, scale, insert(sp(c.plural))});
        const auto value = unite({whole, withCents, manyDigits, scaled});
        // The symbol opens the amount ("$5", "€ 5") or closes it, as much of Europe writes it ("5 €").
        ::fst::Union(&all, concat({remove(c.symbol), star(remove(" ")), value}));
        ::fst::Union(&all, concat({value, star(remove(" ")), remove(c.symbol)}));
    }
    // Cents after a whole number: "50¢".
    ::fst::Union(&all, unite({concat({compose(one, amount), cross(w.centSign, sp(w.centSingular))}),
                              concat({compose(notOne, amount), cross(w.centSign, sp(w.centPlural))})}));
    // A sign before the amount is spoken: "-$5", "-5 €".
    ::fst::Union(&all, concat({cross("-", " minus"), Grammar(all)}));
    // A rate: an amount, "/" and a period ("$15/hr", "fifteen dollars per hour").
    std::vector<std::pair<std::string, std::string>> periods;
    for (const auto& [written, spoken] : w.ratePeriods) periods.push_back({written, " per" + sp(spoken)});
    const auto blanks = star(remove(" "));
    const auto amounts = compact(all);
    return compact(unite({amounts, concat({amounts, blanks, remove("/"), blanks, string_map(periods)})}));
}

Grammar en_money_before_noun(const EnglishNumberWords& w) {
    // "a $100 bill": an article, an amount that opens with its symbol, and a word in small letters;
    // the currency is said in the singular.
    Grammar symbols, singular, articles;
    for (auto* g : {&symbols, &singular, &articles}) g->SetStart(g->AddState());
    std::vector<std::pair<std::string, std::string>> plurals;
    for (const auto& c : w.currencies) {
        ::fst::Union(&symbols, accept(c.symbol));
        if (c.plural != c.singular) plurals.push_back({sp(c.plural), sp(c.singular)});
    }
    for (const auto& article : w.articles) ::fst::Union(&articles, accept(article));
    const auto amount = compose(compose(concat({symbols, sigma_star()}), en_money_words(w)), concat({sigma_star(), string_map(plurals)}));
    const auto lower = byte_class([](unsigned char b) { return b >= 'a' && b <= 'z'; });
    return compact(concat({insert(" "), articles, remove(" "), amount, accept(" "), plus(lower)}));
}

}  // namespace lexwright::grammargen
