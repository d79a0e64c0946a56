/*
 * Joins a spoken decimal by looking back from the decimal word over words already put out for the
 * whole part, and forward over the input for the digits.
 */
#include "textnorm/itn/hi/Decimal.h"

#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/RewrittenWords.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::decimal {

std::string process(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    RewrittenWords out(words.size());
    for (std::size_t i = 0; i < words.size();) {
        if (words[i] != kPoint) {
            out.copy(words[i++]);
            continue;
        }
        const auto copied = out.words();
        std::size_t whole_words = 0;
        // The whole part is the longest unbroken tail of number words, read as one number; no
        // shorter tail is tried.
        while (whole_words < copied.size() && fraction::is_number_word(copied[copied.size() - 1 - whole_words]))
            ++whole_words;
        const auto whole =
            whole_words > 0 ? cardinal::words_to_number(copied.last(whole_words)) : std::optional<std::int64_t>();
        std::vector<std::int64_t> digits;
        std::size_t end = i + 1;
        for (; end < words.size(); ++end) {
            const auto v = cardinal::word_to_value(words[end]);
            // Each word must give a single digit, so a word worth ten or more ends the fraction.
            if (!v || *v < 0 || *v >= 10) break;
            digits.push_back(*v);
        }
        // If either side is missing, the decimal word is copied and the words after it are walked
        // as usual.
        if (!whole || digits.empty()) {
            out.copy(words[i++]);
            continue;
        }
        std::string number = cardinal::to_devanagari(*whole) + ".";
        cardinal::digits_to_devanagari(digits, number);
        // For "तीन दशमलव एक चार", one copied word is replaced by "३.१४" and the walk resumes at 4.
        out.replace_last(whole_words, std::move(number));
        i = end;
    }
    return out.joined(text.size() + 1);
}

}  // namespace lexwright::itn::hi::decimal
