#include "textnorm/itn/en/Electronic.h"

#include <span>
#include <vector>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::electronic {

static_assert(filled(STOP_WORDS) && filled(WEB_PREFIXES));

namespace {

using Words = std::span<const std::string_view>;

constexpr auto STOP_WORD_KEYS = short_word_keys(STOP_WORDS);

bool is_stop_word(std::string_view lower) { return lower.size() >= 2 && contains_short_word(STOP_WORD_KEYS, lower); }

// "oh", "zero" and "one" to "nine"; a lone "o" is the letter.
std::optional<char> digit_word(std::string_view lower) {
    if (lower == "oh" || lower == "zero") return '0';
    static constexpr std::string_view digits[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (std::size_t i = 0; i < std::size(digits); ++i)
        if (lower == digits[i]) return static_cast<char>('1' + i);
    return std::nullopt;
}

std::optional<char> domain_symbol(std::string_view lower) {
    if (lower == "dot") return '.';
    if (lower == "dash" || lower == "hyphen") return '-';
    if (lower == "slash") return '/';
    if (lower == "colon") return ':';
    return std::nullopt;
}

std::optional<char> user_symbol(std::string_view lower) {
    if (lower == "dot") return '.';
    if (lower == "dash" || lower == "hyphen") return '-';
    if (lower == "underscore") return '_';
    return std::nullopt;
}

std::string user_part(Words words) {
    std::string out;
    bool after_period = false;
    std::string buffer;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view lower = lower_latin_view(words[i], buffer);
        if (i == 0 && lower == "dot") {
            out.append(words[i]).append(" ");
            after_period = false;
        } else if (const auto mark = user_symbol(lower)) {
            out += *mark;
            after_period = false;
        } else if (const auto digit = digit_word(lower)) {
            if (after_period) out += ' ';
            out += *digit;
            after_period = false;
        } else {
            if (after_period) out += ' ';
            out += words[i];
            after_period = words[i].size() > 1 && words[i].find('.') != std::string_view::npos;
        }
    }
    return out;
}

// The source bytes of the lower-cased bytes [begin, end).
std::optional<std::string_view> source_of(const LowerCased& lowered, std::size_t begin, std::size_t end) {
    const auto range = lowered.source_range(begin, end);
    if (!range) return std::nullopt;
    return lowered.source().substr(range->first, range->second - range->first);
}

std::optional<std::string> email(const LowerCased& lowered) {
    const std::string_view t = lowered.text();
    const std::size_t at = t.find(" at ");
    if (at == std::string_view::npos || t.find(" dot ", at + 4) == std::string_view::npos) return std::nullopt;
    const auto user_text = source_of(lowered, 0, at);
    const auto domain_text = source_of(lowered, at + 4, t.size());
    if (!user_text || !domain_text) return std::nullopt;
    // The address begins after the last stop word: "my email is bob at ..." keeps "my email is".
    const LentWords words(*user_text);
    std::size_t first = 0;
    std::string buffer;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (is_stop_word(lower_latin_view(words[i], buffer))) first = i + 1;
    if (first == words.size()) return std::nullopt;
    std::string out;
    if (first > 0) {
        const std::string_view& last_stop = words[first - 1];
        out.append(user_text->substr(0, static_cast<std::size_t>(last_stop.data() + last_stop.size() - user_text->data())));
        out += ' ';
    }
    out += user_part(words.span().subspan(first));
    out += '@';
    out += spoken_domain(*domain_text);
    return out;
}

}  // namespace

std::string spoken_domain(std::string_view text) {
    const LentWords words(text);
    std::string out;
    std::string buffer, nextBuffer;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        const std::string_view lower = lower_latin_view(word, buffer);
        std::optional<char> c;
        bool ends = false;
        if (is_stop_word(lower)) {
            ends = true;
        } else if (const auto mark = domain_symbol(lower)) {
            out += *mark;
            continue;
        } else if (word.size() == 1 && (is_ascii_letter(word[0]) || is_ascii_digit(word[0]))) {
            c = word[0];
        } else if (const auto digit = digit_word(lower)) {
            c = digit;
        } else if (word.size() == 1 || !is_ascii_letters(word)) {
            ends = true;
        } else {
            out += word;
            continue;
        }
        if (ends) {
            if (!out.empty()) out += ' ';
            out += join_words(words.span().subspan(i));
            break;
        }
        if (is_ascii_letter(*c) && i + 1 < words.size() && words[i + 1].size() >= 2 && is_ascii_letters(words[i + 1]) &&
            !domain_symbol(lower_latin_view(words[i + 1], nextBuffer))) {
            out += is_ascii_upper(*c) ? static_cast<char>(*c - 'A' + 'a') : *c;
            out += words[i + 1];
            ++i;
        } else {
            out += *c;
        }
    }
    return out;
}

std::optional<std::string> parse(std::string_view text) {
    const LowerCased lowered(trim_whitespace(text));
    const std::string_view t = lowered.text();
    if (auto address = email(lowered)) return address;
    for (const auto& [spoken, written] : WEB_PREFIXES) {
        if (!t.starts_with(spoken)) continue;
        const auto rest = source_of(lowered, spoken.size(), t.size());
        if (!rest) return std::nullopt;
        return std::string(written) + spoken_domain(*rest);
    }
    if (t.find(" dot ") == std::string_view::npos) return std::nullopt;
    std::string domain = spoken_domain(lowered.source());
    if (domain.find('.') == std::string::npos) return std::nullopt;
    return domain;
}

}  // namespace lexwright::itn::en::electronic
