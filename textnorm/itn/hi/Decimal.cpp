#include "textnorm/itn/hi/Decimal.h"

#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::decimal {

std::string process(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size();) {
        if (words[i] != kPoint) {
            out.emplace_back(words[i++]);
            continue;
        }
        std::size_t whole_words = 0;
        while (whole_words < out.size() && fraction::is_number_word(out[out.size() - 1 - whole_words])) ++whole_words;
        std::optional<std::int64_t> whole;
        if (whole_words > 0) {
            const std::vector<std::string_view> phrase(out.end() - static_cast<std::ptrdiff_t>(whole_words), out.end());
            whole = cardinal::words_to_number(phrase);
        }
        std::vector<std::int64_t> digits;
        std::size_t end = i + 1;
        for (; end < words.size(); ++end) {
            const auto v = cardinal::word_to_value(words[end]);
            if (!v || *v < 0 || *v >= 10) break;
            digits.push_back(*v);
        }
        if (!whole || digits.empty()) {
            out.emplace_back(words[i++]);
            continue;
        }
        out.resize(out.size() - whole_words);
        std::string written = cardinal::to_devanagari(*whole) + ".";
        cardinal::digits_to_devanagari(digits, written);
        out.push_back(std::move(written));
        i = end;
    }
    return join_words(out);
}

}  // namespace lexwright::itn::hi::decimal
