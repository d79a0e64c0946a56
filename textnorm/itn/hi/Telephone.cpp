/*
 * Joins digit groups into one telephone number while walking the words from left to right. Each
 * position tries a plus word with digit tokens after it, then digit tokens alone, then English
 * digit words. The first reading that reaches four digits is written; otherwise the word is copied
 * and the walk moves on by one.
 */
#include "textnorm/itn/hi/Telephone.h"

#include <vector>

#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::telephone {

static_assert(filled(ENGLISH_DIGITS));

namespace {

// A Devanagari digit is three bytes.
constexpr std::size_t kDigitBytes = 3;
constexpr std::size_t kShortestNumber = 4;

bool is_plus_word(std::string_view w) { return w == "+" || w == "plus" || w == "प्लस"; }

// The country codes one digit long (North America, Russia); the others are written with two.
bool is_one_digit_code(std::string_view digits) { return digits.starts_with("१") || digits.starts_with("७"); }

}  // namespace

std::optional<std::string_view> english_digit_word(std::string_view word) { return lookup(ENGLISH_DIGITS, word); }

bool is_digit_token(std::string_view word) { return is_devanagari_digits(word); }

std::optional<std::pair<std::string, std::size_t>> collect_digit_run(std::span<const std::string_view> words, std::size_t k) {
    std::string digits;
    std::size_t count = 0;
    while (k + count < words.size() && is_digit_token(words[k + count])) digits += words[k + count++];
    // The length is in bytes: "९८ ७६" joins to 12 and passes, "९८७" has 9 and does not.
    if (digits.size() < kShortestNumber * kDigitBytes) return std::nullopt;
    return std::make_pair(std::move(digits), count);
}

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        if (is_plus_word(words[i])) {
            // A plus word at the end of the text, or before fewer than four digits, gets no run
            // here and is copied as it stood.
            if (const auto run = collect_digit_run(words, i + 1)) {
                const std::string& d = run->first;
                // The cut falls inside the joined digits, wherever the tokens ended: "१२३४" gives
                // "+१ २३४". With four digits at least, two or more remain after the longest code.
                const std::size_t code = is_one_digit_code(d) ? kDigitBytes : 2 * kDigitBytes;
                append_word(out, "+");
                out.append(d, 0, code).append(" ").append(d, code);
                return i + 1 + run->second;
            }
        }
        if (is_digit_token(words[i])) {
            if (const auto run = collect_digit_run(words, i)) {
                append_word(out, run->first);
                return i + run->second;
            }
        }
        // English words and Devanagari tokens do not join: a run "one two" ends at "३". A run that
        // fails has at most three words, so trying again from its next word stays cheap.
        std::string digits;
        std::size_t end = i;
        for (; end < n; ++end) {
            const auto d = english_digit_word(words[end]);
            if (!d) break;
            digits += *d;
        }
        if (digits.size() < kShortestNumber * kDigitBytes) return std::nullopt;
        append_word(out, digits);
        return end;
    });
}

}  // namespace lexwright::itn::hi::telephone
