// Hindi number words, grouped the Indian way, and cardinals read as the rule path reads them: an
// optional "-" (blanks after it allowed), then digit runs split by single "," or "." or by a blank
// before three digits.
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

namespace {

Grammar build_number(const HindiWords& w) {
    const auto word = [&](int v) { return sp(w.hundred[static_cast<std::size_t>(v)]); };
    const auto nz = byte_class(is_nonzero_digit);
    std::vector<std::pair<std::string, std::string>> pairs, leads, hundreds;
    for (int v = 0; v <= 99; ++v) {
        const std::string two{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        pairs.push_back({two, v == 0 ? "" : word(v)});
        if (v > 0) leads.push_back({std::to_string(v), word(v)});
    }
    for (int d = 0; d <= 9; ++d) hundreds.push_back({std::string(1, static_cast<char>('0' + d)), d == 0 ? "" : word(d) + sp(w.sau)});
    const auto pair = string_map(pairs);
    const auto lead = string_map(leads);  // 1 to 99 without a leading zero
    const auto full3 = concat({string_map(hundreds), pair});
    const auto scaleAll = [&](std::size_t i) {
        return optimize(unite({cross("00", ""), concat({compose(unite({concat({nz, byte_class(is_digit)}), concat({accept("0"), nz})}), pair),
                                                        insert(sp(w.scales[i]))})}));
    };
    // A count of the largest scale reads in hundreds: "ek sau teis sau ...".
    const auto count = concat({lead, star(concat({insert(sp(w.sau)), pair}))});

    Grammar significant = unite({lead, concat({compose(nz, string_map(hundreds)), pair})});
    for (std::size_t top = 0; top < w.scales.size(); ++top) {
        Grammar g = top + 1 == w.scales.size() ? count : lead;
        g = concat({g, insert(sp(w.scales[top]))});
        for (std::size_t i = top; i-- > 0;) g = concat({g, scaleAll(i)});
        ::fst::Union(&significant, concat({g, full3}));
    }
    return number_reading(significant, w.hundred[0]);
}

}  // namespace

// Every class of the language reads numbers: the machine is built once per run.
Grammar hi_number(const HindiWords& w) {
    static const Grammar number = build_number(w);
    return number;
}

Grammar hi_cardinal_words(const HindiWords& w) {
    return unite({grouped_cardinal(w.minus, hi_number(w)), fraction_words(w.fractions)});
}

}  // namespace lexwright::grammargen
