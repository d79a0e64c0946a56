/*
 * Reads a spoken telephone number by cutting it down from both ends. parse splits the lowered text
 * into words, takes an extension off the back and a country code off the front, and hands what is
 * left to digits_of, which must understand every remaining word. The digits are then grouped by
 * their count and the parts joined again. The word spans are views of parse's local vector and
 * text, so they must not outlive the call.
 */
#include "textnorm/itn/es/Telephone.h"

#include <span>
#include <vector>

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::es::telephone {

namespace {

using Words = std::span<const std::string_view>;

std::optional<int128> number(Words words) { return cardinal::words_to_number(join_words(words)); }

std::optional<int128> number(std::string_view word) { return cardinal::words_to_number(word); }

// The country code after "más" and the number of words it took, "más" included.
std::optional<std::pair<std::string, std::size_t>> country_code(Words words) {
    if (words.size() < 2 || words[0] != "más") return std::nullopt;
    // A single digit is taken at once, without looking at what follows it.
    if (const auto digit = cardinal::word_to_digit(words[1])) return std::pair{std::to_string(*digit), std::size_t{2}};
    // Longest run first, so that "treinta y cuatro" is tried whole before its first word. The code
    // needs 10 to 999 and a following word that can start the number itself.
    for (std::size_t k = 3; k >= 1; --k) {
        if (k > words.size() - 1) continue;
        const auto code = number(words.subspan(1, k));
        if (!code || *code < 10 || *code > 999 || 1 + k >= words.size()) continue;
        const std::string_view next = words[1 + k];
        if (cardinal::word_to_digit(next) || number(next) || next == "triple")
            return std::pair{to_decimal(*code), 1 + k};
    }
    return std::nullopt;
}

// The digits of the words; `pairs` tells whether a word gave two of them.
std::optional<std::string> digits_of(Words words, bool& pairs) {
    std::string digits;
    for (std::size_t i = 0; i < words.size();) {
        // "triple cinco" adds "555" and takes two words. Without a digit word after it, "triple"
        // falls through to the single-word reading below.
        if (words[i] == "triple" && i + 1 < words.size()) {
            if (const auto d = cardinal::word_to_digit(words[i + 1])) {
                digits.append(3, static_cast<char>('0' + *d));
                i += 2;
                continue;
            }
        }
        // Tried before single words, since "cincuenta y cinco" is one pair, "55", spread over
        // three words.
        if (i + 2 < words.size() && words[i + 1] == "y") {
            const auto pair = number(words.subspan(i, 3));
            if (pair && *pair >= 10 && *pair <= 99) {
                pairs = true;
                digits += to_decimal(*pair);
                i += 3;
                continue;
            }
        }
        if (const auto value = number(words[i])) {
            // One word gives at most two digits; a value of 100 or more rejects the whole text.
            if (*value >= 100 || *value < 0) return std::nullopt;
            pairs = pairs || *value >= 10;
            digits += to_decimal(*value);
        } else if (const auto d = cardinal::word_to_digit(words[i])) {
            digits += static_cast<char>('0' + *d);
        } else {
            return std::nullopt;
        }
        ++i;
    }
    // Reached with no digits when the country code took every word, as in "más cinco".
    if (digits.empty()) return std::nullopt;
    return digits;
}

// The sizes in each case add up to the digit count, so no digit is dropped: "5551234" gives
// "555-1234". Other lengths stay ungrouped.
std::string grouped(std::string_view d) {
    auto groups = [&](std::initializer_list<std::size_t> sizes) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t size : sizes) {
            if (!out.empty()) out += '-';
            out.append(d.substr(at, size));
            at += size;
        }
        return out;
    };
    switch (d.size()) {
        case 7: return groups({3, 4});
        case 8: return groups({4, 4});
        case 9: return groups({3, 3, 3});
        case 10: return groups({3, 3, 4});
        default: return std::string(d);
    }
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const std::vector<std::string_view> all = split_whitespace(lowered);
    if (all.size() < 2) return std::nullopt;
    Words words(all);

    // Only the last "extensión" can be followed by number words alone.
    std::string extension;
    for (std::size_t end = all.size(); end > 0; --end) {
        const std::size_t i = end - 1;
        if (all[i] != "extensión") continue;
        // If the words after "extensión" are not a number, the word stays in place and is left for
        // digits_of to judge.
        if (const auto value = number(words.subspan(i + 1))) {
            extension = to_decimal(*value);
            words = words.first(i);
        }
        break;
    }
    // The text was only an extension, with no number before it.
    if (words.empty()) return std::nullopt;

    std::string country;
    if (const auto code = country_code(words)) {
        country = code->first;
        words = words.subspan(code->second);
    }
    bool pairs = false;
    const auto digits = digits_of(words, pairs);
    if (!digits) return std::nullopt;
    // Numbers said in pairs are a telephone number only as long as the shortest one: "diez once" and
    // "veinte treinta" are two numbers. Digits said one by one are a number of any length.
    if (pairs && digits->size() < 7 && country.empty() && extension.empty()) return std::nullopt;
    std::string out;
    if (!country.empty()) out.append("+").append(country).append("-");
    out += grouped(*digits);
    if (!extension.empty()) out.append(" ext. ").append(extension);
    return out;
}

}  // namespace lexwright::itn::es::telephone
