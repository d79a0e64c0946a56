#include "textnorm/itn/hi/Decimal.h"

#include <deque>
#include <span>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::decimal {

std::string process(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    // Views into the text, or into `written` for the numbers this pass writes (a deque keeps them
    // in place as it grows).
    std::vector<std::string_view> out;
    out.reserve(words.size());
    std::deque<std::string> written;
    for (std::size_t i = 0; i < words.size();) {
        if (words[i] != kPoint) {
            out.push_back(words[i++]);
            continue;
        }
        std::size_t whole_words = 0;
        while (whole_words < out.size() && fraction::is_number_word(out[out.size() - 1 - whole_words])) ++whole_words;
        const auto whole =
            whole_words > 0 ? cardinal::words_to_number(std::span(out).last(whole_words)) : std::optional<std::int64_t>();
        std::vector<std::int64_t> digits;
        std::size_t end = i + 1;
        for (; end < words.size(); ++end) {
            const auto v = cardinal::word_to_value(words[end]);
            if (!v || *v < 0 || *v >= 10) break;
            digits.push_back(*v);
        }
        if (!whole || digits.empty()) {
            out.push_back(words[i++]);
            continue;
        }
        out.resize(out.size() - whole_words);
        std::string& number = written.emplace_back(cardinal::to_devanagari(*whole) + ".");
        cardinal::digits_to_devanagari(digits, number);
        out.push_back(number);
        i = end;
    }
    std::string joined;
    joined.reserve(text.size() + 1);
    for (std::string_view w : out) append_word(joined, w);
    return joined;
}

}  // namespace lexwright::itn::hi::decimal
