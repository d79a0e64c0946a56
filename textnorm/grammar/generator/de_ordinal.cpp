// German ordinals: digits and a final "." ("3.", "21."), up to nine digits besides leading zeros; a
// year (1100 to 2099) before a "." is a cardinal and the stop ends its sentence ("2010.").
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

namespace lexwright::grammargen {

Grammar de_ordinal(const EuropeanGrammars& g) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    // Significant digits: a first one and `lo` to `hi` more.
    const auto significant = [&](int lo, int hi) {
        Grammar out = nz;
        for (int i = 0; i < hi; ++i) out = concat({out, i < lo ? digit : optional(digit)});
        return out;
    };
    const auto words = grouped_number(last_groups(g.words.ordinal, 3));
    // A year before a full stop ends a sentence ("Er kam 2010."): four digits from 1100 to 2099,
    // written without leading zeros, are read as the number, and the stop stays.
    const auto year = unite({concat({accept("1"), nz, digit, digit}), concat({accept("20"), digit, digit})});
    const auto notYear = unite({concat({accept("10"), digit, digit}), concat({accept("2"), nz, digit, digit}),
                                concat({byte_class([](unsigned char b) { return b >= '3' && b <= '9'; }), digit, digit, digit})});
    const auto ordinal = unite({concat({remove(plus(accept("0"))), compose(significant(0, 8), words)}),
                                compose(unite({significant(0, 2), notYear, significant(4, 8)}), words)});
    return compact(unite({concat({ordinal, remove(".")}), concat({compose(year, g.number), accept(".")})}));
}

}  // namespace lexwright::grammargen
