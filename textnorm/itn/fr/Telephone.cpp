/*
 * Collects the digits of a spoken telephone number word by word and writes them in pairs. Any word
 * that is no number word refuses the whole text before the digits are gathered.
 */
#include "textnorm/itn/fr/Telephone.h"

#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::telephone {

static_assert(filled(DIGIT_WORDS));

namespace {

// Every word the rule reads is "double", "triple", a digit's word or a number's.
bool is_no_number_word(std::string_view w) {
    return w != "double" && w != "triple" && !digit_word_value(w) && !cardinal::is_reading_word(w);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string buffer;
    const std::string_view lowered = lower_latin_view(trim_whitespace(text), buffer);
    if (text_holds_word(lowered, &is_no_number_word)) return std::nullopt;
    const std::vector<std::string_view> words = split_whitespace(lowered);
    if (words.empty()) return std::nullopt;

    std::string digits;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const std::size_t repeat = w == "double" ? 2 : w == "triple" ? 3 : 0;
        // "double" and "triple" count only directly before a digit word: "double zéro" adds "00",
        // and both words are used up.
        if (repeat > 0 && i + 1 < words.size()) {
            if (const auto d = digit_word_value(words[i + 1])) {
                digits.append(repeat, static_cast<char>('0' + *d));
                ++i;
                continue;
            }
        }
        if (const auto d = digit_word_value(w)) {
            digits += static_cast<char>('0' + *d);
            continue;
        }
        const auto value = cardinal::words_to_number(w);
        // One word may add at most two digits, so "cent" or "mille" refuses the text.
        if (!value || *value < 1 || *value > 99) return std::nullopt;
        digits += to_decimal(*value);
    }
    if (digits.size() < 6) return std::nullopt;
    // Nine digits are taken as a number spoken without its leading zero: "612345678" becomes "06
    // 12 34 56 78".
    if (digits.size() == 9) digits.insert(digits.begin(), '0');

    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0) out += ' ';
        // append stops at the end of the digits, so an odd count leaves a single last digit:
        // "1234567" gives "12 34 56 7".
        out.append(digits, i, 2);
    }
    return out;
}

}  // namespace lexwright::itn::fr::telephone
