// Japanese number words, counted in groups of four digits ("man", "oku"), and cardinals read as
// the rule path reads them: an optional "-" (blanks after it allowed), then digit runs split by
// single "," or "." or by a blank before three digits. From 17 digits on the rule spells the digits.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

namespace {

Grammar build_number(const JapaneseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    std::vector<Grammar> place;
    for (std::size_t p = 0; p < 4; ++p) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int d = 0; d <= 9; ++d) {
            const auto& word = w.places[p][static_cast<std::size_t>(d)];
            pairs.push_back({std::string(1, static_cast<char>('0' + d)), word.empty() ? "" : sp(word)});
        }
        place.push_back(string_map(pairs));
    }
    const auto group = concat({place[3], place[2], place[1], place[0]});
    const auto nonZero4 = unite({concat({nz, digit, digit, digit}), concat({accept("0"), nz, digit, digit}),
                                 concat({accept("00"), nz, digit}), concat({accept("000"), nz})});
    const auto groupOrNothing = optimize(unite({cross("0000", ""), compose(nonZero4, group)}));
    const auto scaledOrNothing = [&](const std::string& scale) {
        return optimize(unite({cross("0000", ""), concat({compose(nonZero4, group), insert(sp(scale))})}));
    };
    Grammar lead;
    lead.SetStart(lead.AddState());
    for (std::size_t n = 1; n <= 4; ++n) {
        Grammar g = compose(nz, place[n - 1]);
        for (std::size_t p = n - 1; p-- > 0;) g = concat({g, place[p]});
        ::fst::Union(&lead, g);
    }
    const auto man = insert(sp(w.man)), oku = insert(sp(w.oku));
    const auto significant = unite({
        lead,
        concat({lead, man, groupOrNothing}),
        concat({lead, oku, scaledOrNothing(w.man), groupOrNothing}),
        concat({lead, man, groupOrNothing, oku, scaledOrNothing(w.man), groupOrNothing}),
        // From 10^16 on the groups have no words: the digits are spelled.
        compose(concat({nz, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit, digit,
                        digit, optional(digit)}),
                plus(digit_words(w.digits))),
    });
    return number_reading(significant, w.zero);
}

}  // namespace

// Every class of the language reads numbers: the machine is built once per run.
Grammar ja_number(const JapaneseWords& w) {
    static const Grammar number = build_number(w);
    return number;
}

Grammar ja_cardinal_words(const JapaneseWords& w) {
    return unite({grouped_cardinal(w.minus, ja_number(w)), fraction_words(w.fractions)});
}

}  // namespace lexwright::grammargen
