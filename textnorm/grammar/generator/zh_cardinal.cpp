// Mandarin number words, counted in groups of four digits ("wan", "yi", "zhao", "jing"), and
// cardinals read as the rule path reads them: an optional "-" (blanks after it allowed), then digit
// runs split by single "," or "." or by a blank before three digits.
#include "textnorm/grammar/generator/AsianClasses.h"

#include <stdexcept>

namespace lexwright::grammargen {

namespace {

// `text` without `prefix`, which it must have, and without the blank after it.
std::string after(const std::string& text, const std::string& prefix) {
    if (text.rfind(prefix, 0) != 0) throw std::runtime_error("a Chinese group's words lost their shape: " + text);
    return text.size() > prefix.size() ? text.substr(prefix.size() + 1) : std::string();
}

std::string two(int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// A group of four digits as written ("0050") to its words, place by place: the thousands, then
// the hundreds, then the last two digits, whose words depend on whether thousands or hundreds
// stand before them ("ling" after a zero place, the tens' digit after "qian" or "bai"). Checked
// against every group's words.
Grammar zh_group(const ChineseWords& w) {
    const auto& g = w.groups;
    std::vector<std::pair<std::string, std::string>> thousands, hundreds, plain, afterHundred, afterThousand;
    const auto words = [](const std::string& s) { return s.empty() ? std::string() : sp(s); };
    for (int d = 0; d <= 9; ++d) {
        const std::string digit(1, static_cast<char>('0' + d));
        thousands.push_back({digit, d == 0 ? "" : words(g[static_cast<std::size_t>(d * 1000)])});
        if (d > 0) hundreds.push_back({digit, words(g[static_cast<std::size_t>(d * 100)])});
    }
    for (int r = 0; r <= 99; ++r) {
        plain.push_back({two(r), words(g[static_cast<std::size_t>(r)])});
        afterHundred.push_back({two(r), words(after(g[static_cast<std::size_t>(100 + r)], g[100]))});
        afterThousand.push_back({two(r), words(after(g[static_cast<std::size_t>(1000 + r)], g[1000]))});
    }
    for (int v = 0; v <= 9999; ++v) {
        const int t = v / 1000, h = v / 100 % 10, r = v % 100;
        std::string spoken = t == 0 ? "" : words(g[static_cast<std::size_t>(t * 1000)]);
        if (h != 0) spoken += words(g[static_cast<std::size_t>(h * 100)]) + words(after(g[static_cast<std::size_t>(100 + r)], g[100]));
        else spoken += t == 0 ? words(g[static_cast<std::size_t>(r)]) : words(after(g[static_cast<std::size_t>(1000 + r)], g[1000]));
        if (spoken != words(g[static_cast<std::size_t>(v)])) throw std::runtime_error("a Chinese group is not spoken place by place");
    }
    const auto nz = byte_class(is_nonzero_digit);
    const auto zero = remove("0");
    const auto rest = unite({concat({compose(nz, string_map(hundreds)), string_map(afterHundred)})});
    return compact(unite({concat({zero, zero, string_map(plain)}), concat({zero, rest}),
                          concat({compose(nz, string_map(thousands)), unite({concat({zero, string_map(afterThousand)}), rest})})}));
}

Grammar build_number(const ChineseWords& w) {
    const auto digit = byte_class(is_digit);
    const auto nz = byte_class(is_nonzero_digit);
    const auto group = zh_group(w);
    const auto nonZero4 = unite({concat({nz, digit, digit, digit}), concat({accept("0"), nz, digit, digit}),
                                 concat({accept("00"), nz, digit}), concat({accept("000"), nz})});
    Grammar lead;
    lead.SetStart(lead.AddState());
    for (int n = 1; n <= 4; ++n) {
        Grammar written = concat({insert(std::string(static_cast<std::size_t>(4 - n), '0')), nz});
        for (int i = 1; i < n; ++i) written = concat({written, digit});
        ::fst::Union(&lead, compose(written, group));
    }
    const auto middle = [&](const std::string& scale) {
        return optimize(unite({cross("0000", ""), concat({compose(nonZero4, group), insert(sp(scale))})}));
    };
    // The last group after a scale: "ling" before it when it is below a thousand.
    const auto last = optimize(unite({cross("0000", ""),
                                      concat({insert(sp(w.zero)), compose(unite({concat({accept("0"), nz, digit, digit}),
                                                                                   concat({accept("00"), nz, digit}), concat({accept("000"), nz})}),
                                                                            group)}),
                                      compose(concat({nz, digit, digit, digit}), group)}));
    // Scales smallest first: [0] wan (10^4), [1] yi, ...
    std::vector<std::string> scales;
    for (auto it = w.scales.rbegin(); it != w.scales.rend(); ++it) scales.push_back(it->second);
    Grammar significant = lead;
    for (std::size_t top = 0; top < scales.size(); ++top) {
        Grammar g = concat({lead, insert(sp(scales[top]))});
        for (std::size_t i = top; i-- > 0;) g = concat({g, middle(scales[i])});
        ::fst::Union(&significant, concat({g, last}));
    }
    return number_reading(significant, w.zero);
}

}  // namespace

// Every class of the language reads numbers: the machine is built once per run.
Grammar zh_number(const ChineseWords& w) {
    static const Grammar number = build_number(w);
    return number;
}

Grammar zh_cardinal_words(const ChineseWords& w) {
    return unite({grouped_cardinal(w.minus, zh_number(w)), fraction_words(w.fractions)});
}

}  // namespace lexwright::grammargen
