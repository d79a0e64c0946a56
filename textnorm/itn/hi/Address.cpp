/*
 * Joins spoken house and plot numbers into single groups while walking over the words of a text.
 * The callback given to walk_words collects a group from its first digits, appends it to the
 * output and returns the index after it, or returns nullopt for a word that starts no group.
 */
#include "textnorm/itn/hi/Address.h"

#include <optional>
#include <vector>

#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::address {

namespace {

using telephone::is_digit_token;

// "-" or "/" for a spoken separator.
std::optional<char> separator(std::string_view w) {
    if (w == "-" || w == "हाइफन" || w == "हाइफ़न") return '-';
    if (w == "/" || w == "बटा") return '/';
    return std::nullopt;
}

// Digits with one "," after them, which ends a group.
bool is_digits_with_comma(std::string_view w) {
    return w.size() > 1 && w.back() == ',' && is_digit_token(w.substr(0, w.size() - 1));
}

}  // namespace

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        if (!is_digit_token(words[i]) && !is_digits_with_comma(words[i])) return std::nullopt;
        std::string group;
        std::size_t j = i;
        // The first round always takes words[i], so j ends beyond i and the walk moves forward.
        while (true) {
            if (j < n && is_digit_token(words[j])) {
                group += words[j++];
                continue;
            }
            if (j < n && is_digits_with_comma(words[j])) {
                // The comma stays in the text and closes the group, so "१५, ३" remains two
                // numbers.
                group += words[j++];
                break;
            }
            const auto sep = j < n ? separator(words[j]) : std::nullopt;
            // A separator is taken only when digits follow; otherwise the group ends before it and
            // the word is left to the walk.
            if (sep && j + 1 < n && (is_digit_token(words[j + 1]) || is_digits_with_comma(words[j + 1]))) {
                group += *sep;
                ++j;
                continue;
            }
            break;
        }
        append_word(out, group);
        return j;
    });
}

}  // namespace lexwright::itn::hi::address
