// Hindi amounts of money, read as the rule path reads them: a sign before the amount ("₹500",
// "Rs. 2.50", "$10") or after it ("500 INR", "2 EUR"); whole units and the first two digits after
// the point as the minor unit ("₹1,50,000.50"), or a number before a scale word ("₹5 lakh",
// "₹1.5 crore"), or digits grouped by several "." ("₹1.000.000").
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

Grammar hi_money_words(const HindiWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto zeros = star(accept("0"));
    const auto number = hi_number(w);
    const auto word = [&](int v) { return sp(w.hundred[static_cast<std::size_t>(v)]); };
    // The integer part: digit runs split by "," or by a blank before three digits.
    const auto comma = remove(",");
    const auto blank = remove(unite({accept(" "), accept("\xC2\xA0"), accept("\xE2\x80\xAF")}));
    const auto grouped = optimize(concat({plus(digit), star(unite({concat({comma, plus(digit)}), concat({blank, digit, digit, digit})}))}));
    const auto zero = compose(grouped, remove(plus(accept("0"))));
    const auto one = compose(compose(grouped, concat({zeros, accept("1")})), number);
    const auto many = compose(compose(grouped, unite({concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                                                      concat({zeros, nz, plus(digit)})})),
                              number);
    // The minor unit: "5" is fifty, "05" five, digits after the second are not spoken.
    const auto centsValue = [&](const std::function<std::string(int)>& spoken) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int v = 1; v <= 99; ++v) {
            pairs.push_back({std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, spoken(v)});
            if (v % 10 == 0) pairs.push_back({std::string(1, static_cast<char>('0' + v / 10)), spoken(v)});
        }
        return concat({string_map(pairs), remove(star(digit))});
    };
    const auto noCents = unite({accept(""), concat({remove(accept("0")), optional(concat({remove(accept("0")), remove(star(digit))}))})});

    Grammar all;
    all.SetStart(all.AddState());
    for (const bool leading : {true, false}) {
        const auto& signs = leading ? w.leadingSigns : w.trailingSigns;
        for (std::size_t i = 0; i < signs.size(); ++i) {
            const auto& sign = signs[i].first;
            const auto& c = signs[i].second;  // a lambda below names it: no structured binding in C++17
            const auto cents = centsValue([&](int v) { return word(v) + sp(v == 1 ? c.minorSingular : c.minorPlural); });
            const auto units = unite({concat({one, insert(sp(c.singular))}), concat({many, insert(sp(c.plural))})});
            const auto nothing = insert(word(0) + sp(c.plural));
            const auto point = remove(".");
            const auto plain = unite({
                units,
                concat({zero, nothing}),
                concat({units, point, noCents}),
                concat({units, point, insert(sp(w.amountJoin)), cents}),
                concat({unite({zero, accept("")}), point, cents}),
                concat({zero, point, noCents, nothing}),
                concat({point, remove(plus(accept("0"))), nothing}),
            });
            Grammar scale;
            scale.SetStart(scale.AddState());
            for (const auto& s : w.moneyScales) ::fst::Union(&scale, concat({star(remove(" ")), cross(s, sp(s) + sp(c.plural))}));
            const auto scaled = concat({unite({compose(grouped, number),
                                               concat({compose(plus(digit), number), cross(".", sp(w.point)), plus(digit_words(w.digits))})}),
                                        scale});
            const auto amount = unite({plain, scaled});
            const auto blanks = star(remove(" "));
            if (leading) {
                // "Rs.50" is "Rs." and fifty: "Rs" takes no point straight after it.
                const bool shortened = i > 0 && signs[i - 1].first.rfind(sign, 0) == 0;
                const auto rest = concat({blanks, amount});
                const auto after = shortened ? compose(concat({unite({accept(" "), byte_class([](unsigned char b) { return b != '.' && b != ' '; })}),
                                                              star(byte_class([](unsigned char) { return true; }))}),
                                                      rest)
                                             : rest;
                ::fst::Union(&all, concat({remove(sign), after}));
            } else {
                ::fst::Union(&all, concat({amount, blanks, remove(sign)}));
            }
        }
    }
    return compact(all);
}

namespace {

// Around the digits of an amount grouped by several "." in the token; the verbaliser reads them.
constexpr char kDigitsStart = '\x01';
constexpr char kDigitsEnd = '\x03';

}  // namespace

// With several "." every mark groups digits, as "," does, and the amount has no cents: the rule
// reads "₹1.000.000" as one integer. Read in the classifier, those digits took a second copy of
// the number reading for each currency (the classifier more than doubled); here the classifier
// only checks their shape and passes them on between marks, and the verbaliser reads them.
Grammar hi_money_point_grouped_tokens(const HindiWords& w) {
    const auto any = star(byte_class([](unsigned char) { return true; }));
    const auto twoPoints = concat({any, accept("."), any, accept("."), any});
    const auto digits = compose(compose(twoPoints, grouped_digits()), digits_up_to(18));
    const auto zeros = star(accept("0"));
    const auto one = compose(digits, concat({zeros, accept("1")}));
    const auto notOne = compose(digits, unite({plus(accept("0")), concat({zeros, byte_class([](unsigned char b) { return b >= '2' && b <= '9'; })}),
                                               concat({zeros, byte_class(is_nonzero_digit), plus(byte_class(is_digit))})}));
    const auto marked = [](const Grammar& g) { return concat({insert(std::string(1, kDigitsStart)), g, insert(std::string(1, kDigitsEnd))}); };
    const auto blanks = star(remove(" "));
    Grammar all;
    all.SetStart(all.AddState());
    for (const bool leading : {true, false}) {
        for (const auto& [sign, c] : leading ? w.leadingSigns : w.trailingSigns) {
            const auto amount = compact(unite({concat({marked(one), insert(sp(c.singular))}), concat({marked(notOne), insert(sp(c.plural))})}));
            ::fst::Union(&all, leading ? concat({remove(sign), blanks, amount}) : concat({amount, blanks, remove(sign)}));
        }
    }
    return compact(class_token("money", "amount", all));
}

Grammar hi_money_point_grouped_verbalizer(const HindiWords& w) {
    const auto plain = byte_class([](unsigned char b) { return b != kDigitsStart && b != kDigitsEnd; });
    const auto number = concat({remove(std::string(1, kDigitsStart)), hi_number(w), remove(std::string(1, kDigitsEnd))});
    return optimize(concat({remove(" tokens {  money { amount: \""), star(unite({plain, number})), remove("\"  }  } ")}));
}

}  // namespace lexwright::grammargen
