#include "textnorm/itn/en/Cardinal.h"

#include <vector>

#include "textnorm/itn/common/NumberShape.h"
#include "textnorm/itn/en/WordFilters.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::cardinal {

static_assert(filled(ONES) && filled(TENS) && filled(SCALES));

namespace {

using Words = std::span<const std::string_view>;

std::optional<std::int64_t> small_number(std::string_view word) {
    if (auto v = lookup(ONES, word)) return v;
    return lookup(TENS, word);
}

// The first word of a year-like "nineteen hundred": eleven to nineteen, or a tens word.
std::optional<std::int64_t> year_prefix(std::string_view word) {
    if (auto v = lookup(ONES, word); v && *v >= 11) return v;
    return lookup(TENS, word);
}

// A text of digits as a value, nothing when it does not fit.
std::optional<int128> digits_value(std::string_view digits) {
    const auto v = parse_digits<uint128>(digits);
    if (!v || *v > static_cast<uint128>(kInt128Max)) return std::nullopt;
    return static_cast<int128>(*v);
}

// Two or more words, every one a digit word.
bool is_digit_run(Words words) {
    if (words.size() < 2) return false;
    for (std::string_view w : words)
        if (!digit_of_word(w)) return false;
    return true;
}

std::optional<int128> digit_run_value(Words words) {
    std::string digits;
    for (std::string_view w : words) digits += *digit_of_word(w);
    return digits_value(digits);
}

// Step 3 of the scale reading: the words are summed, "hundred" and the larger scales multiply.
std::optional<int128> sum_words(Words words) {
    int128 total = 0;
    int128 current = 0;
    bool seen = false;
    for (std::string_view w : words) {
        if (const auto v = small_number(w)) {
            if (__builtin_add_overflow(current, int128(*v), &current)) return std::nullopt;
        } else if (w == "hundred") {
            if (__builtin_mul_overflow(current == 0 ? int128(1) : current, int128(100), &current)) return std::nullopt;
        } else if (const auto scale = lookup(SCALES, w)) {
            if (*scale >= 1000) {
                int128 group;
                if (__builtin_mul_overflow(*scale, current == 0 ? int128(1) : current, &group) ||
                    __builtin_add_overflow(total, group, &total))
                    return std::nullopt;
                current = 0;
            }
        } else {
            return std::nullopt;
        }
        seen = true;
    }
    int128 value;
    if (!seen || __builtin_add_overflow(total, current, &value)) return std::nullopt;
    return value;
}

// words_to_number of words already lower-cased and filtered.
std::optional<int128> read_words(Words words) {
    if (words.empty()) return std::nullopt;
    if (is_digit_run(words)) return digit_run_value(words);
    return accumulate_number_words(words);
}

// Every reading, digit by digit or summed, reads each word but "and" and "a" as a number word: a word
// that is none ends it before the words are listed.
bool holds_other_word(std::string_view lowered) {
    for (std::size_t pos = 0;;) {
        const std::string_view w = next_word(lowered, pos);
        if (w.empty()) return false;
        if (!is_reading_word(w)) return true;
    }
}

// True when the words are one number: "and" only after "hundred" or a larger scale and before the
// rest of the number ("one hundred and five"), "a" only before a scale word ("a thousand"), and no
// word adding to a place already filled. "three and four", "ten eleven" and "twenty twenty" are two
// numbers each, and their sum would be neither. A run of digit words is one number of its own.
// The aviation reading groups small numbers ("twenty twenty" is 2020) and takes the place check only
// from the joining words.
enum class Shape { Whole, JoiningWordsOnly };

bool is_one_number(std::string_view lowered, Shape checked = Shape::Whole) {
    std::vector<std::string_view> words;
    for (std::size_t pos = 0;;) {
        const std::string_view w = next_word(lowered, pos);
        if (w.empty()) break;
        words.push_back(w);
    }
    if (is_digit_run(words)) return true;
    NumberShape shape;
    bool after_scale = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const std::string_view next = i + 1 < words.size() ? words[i + 1] : std::string_view{};
        bool fits = true;
        if (w == "and") {
            fits = after_scale && small_number(next);
        } else if (w == "a") {
            fits = lookup(SCALES, next).has_value();
        } else if (const auto v = small_number(w)) {
            fits = checked == Shape::JoiningWordsOnly || shape.add(*v);
        } else if (w == "hundred") {
            fits = checked == Shape::JoiningWordsOnly || shape.hundred();
        } else if (const auto scale = lookup(SCALES, w)) {
            fits = checked == Shape::JoiningWordsOnly || shape.scale(*scale);
        } else {
            fits = false;
        }
        if (!fits) return false;
        after_scale = lookup(SCALES, w).has_value();
    }
    return true;
}

}  // namespace

std::optional<char> digit_of_word(std::string_view word) {
    if (word == "o" || word == "oh" || word == "zero") return '0';
    static constexpr std::string_view digits[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (std::size_t i = 0; i < std::size(digits); ++i)
        if (word == digits[i]) return static_cast<char>('1' + i);
    return std::nullopt;
}

std::optional<int128> accumulate_number_words(Words words) {
    if (words.size() == 2 && words[1] == "hundred") {
        if (const auto prefix = year_prefix(words[0])) return int128(*prefix) * 100;
    }
    // "nineteen hundred" prefixes may follow one another ("nineteen hundred twenty hundred five");
    // each reads the rest as its own number. Read from the innermost outwards, so that no input
    // nests calls deeper than one level.
    std::size_t depth = 0;
    while (words.size() - depth >= 3 && words[depth + 1] == "hundred" && year_prefix(words[depth])) depth += 2;
    if (depth == 0) return sum_words(words);
    std::optional<int128> value = read_words(words.subspan(depth));
    for (std::size_t level = depth; level > 0;) {
        level -= 2;
        if (value) {
            int128 with_prefix;
            if (__builtin_add_overflow(int128(*year_prefix(words[level])) * 100, *value, &with_prefix))
                value.reset();
            else
                value = with_prefix;
        }
        if (!value) value = sum_words(words.subspan(level));
    }
    return value;
}

bool is_reading_word(std::string_view w) {
    static const WordSet words(ONES, TENS, SCALES, std::array<std::string_view, 4>{"and", "a", "o", "oh"});
    return words.contains(w);
}

std::optional<int128> words_to_number(std::string_view text) {
    std::string buffer;
    const std::string_view lowered = lower_view(text, buffer);
    if (holds_other_word(lowered) || !is_one_number(lowered)) return std::nullopt;
    return read_words(words_without_and(lowered));
}

std::optional<int128> words_to_number_aviation(std::string_view text) {
    std::string buffer;
    const std::string_view lowered = lower_view(text, buffer);
    if (holds_other_word(lowered) || !is_one_number(lowered, Shape::JoiningWordsOnly)) return std::nullopt;
    const auto words = words_without_and(lowered);
    if (words.empty()) return std::nullopt;
    if (is_digit_run(words)) return digit_run_value(words);
    for (std::string_view w : words)
        if (lookup(SCALES, w)) return accumulate_number_words(words);
    std::string joined;
    std::size_t groups = 0;
    for (std::size_t i = 0; i < words.size(); ++groups) {
        std::int64_t group;
        if (const auto tens = lookup(TENS, words[i])) {
            const auto unit = i + 1 < words.size() ? lookup(ONES, words[i + 1]) : std::nullopt;
            if (unit && *unit >= 1 && *unit <= 9) {
                group = *tens + *unit;
                i += 2;
            } else {
                group = *tens;
                i += 1;
            }
        } else if (const auto one = lookup(ONES, words[i])) {
            group = *one;
            i += 1;
        } else {
            return accumulate_number_words(words);
        }
        joined += std::to_string(group);
    }
    if (groups == 1) return accumulate_number_words(words);
    return digits_value(joined);
}

std::optional<std::string> parse_with(std::string_view text, const Converter& converter) {
    const std::string_view trimmed = trim_whitespace(text);
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trimmed, lowered_buffer);
    if (lowered == "zero") return std::string(trimmed);
    // Digits said one by one from a zero are a code: "zero zero seven" keeps its zeros ("007"), up
    // to the length of the longest number.
    constexpr std::size_t kLongestCode = 39;
    if (const auto words = split_whitespace(lowered);
        words.size() <= kLongestCode && is_digit_run(words) && digit_of_word(words[0]) == '0') {
        std::string digits;
        for (std::string_view w : words) digits += *digit_of_word(w);
        return digits;
    }
    // A capitalised "Twelve" is taken for a name ("Twelve Monkeys"), not a number.
    if (lowered == "twelve" && is_ascii_upper(trimmed[0]) && trimmed.find(' ') == std::string_view::npos)
        return std::string(trimmed);
    return read_with_sign(lowered, {"minus ", "negative "}, converter);
}

std::optional<std::string> parse(std::string_view text) {
    return parse_with(text, words_to_number);
}

std::optional<std::string> parse_aviation(std::string_view text) {
    return parse_with(text, words_to_number_aviation);
}

}  // namespace lexwright::itn::en::cardinal
