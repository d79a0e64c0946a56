/*
 * Reads codes that mix digits with letters, symbols, hyphens and slashes, and answers nothing for
 * other text. parse first checks that the characters are allowed and that a digit is present, then
 * handles a number over one letter, and last cuts the token at "-" and "/". serial_segment_words
 * puts the words of each piece onto one shared string, which keeps the separators as written:
 * "AB-12" gives "AB-twelve".
 */
#include "textnorm/tn/en/Serial.h"

#include <algorithm>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::serial {

namespace {

// The symbol word of the character at `pos` and its byte length, or nothing.
std::optional<std::pair<std::string_view, std::size_t>> symbol_at(std::string_view text, std::size_t pos) {
    // The length is in bytes: "$" takes one and the euro sign three in UTF-8, so a caller that
    // stepped by one would land inside a character.
    for (const auto& [symbol, word] : SYMBOLS)
        if (text.substr(pos).starts_with(symbol)) return std::pair{word, symbol.size()};
    return std::nullopt;
}

void append_spoken(std::string& out, std::string_view words) {
    // No blank at the start or after a separator, so "24/7" becomes "twenty four/seven".
    if (!out.empty() && out.back() != '-' && out.back() != '/') out += ' ';
    out += words;
}

std::optional<std::string> digit_run_words(std::string_view run, bool segmentHasLetters) {
    if (!segmentHasLetters) {
        // At most four digits reach this parse, so it cannot overflow; longer runs and those with
        // a leading zero are spelled.
        if (run.size() <= 4 && run[0] != '0') return number_to_words(*parse_i64_digits(run));
        return spell_digits(run);
    }
    if (run[0] == '0') return spell_digits(run);
    if (run.size() <= 2) return number_to_words(*parse_i64_digits(run));
    // One digit followed by zeros is a round number: the run of "A500" is "five hundred", that of
    // "B747" is spelled. A long run can overflow, and then the code has no reading.
    if (std::all_of(run.begin() + 1, run.end(), [](char c) { return c == '0'; })) {
        const auto value = parse_i64_digits(run);
        if (!value) return std::nullopt;
        return number_to_words(*value);
    }
    return spell_digits(run);
}

}  // namespace

bool serial_segment_words(std::string_view segment, std::string& out) {
    // Decided for the whole segment before the loop, since it also governs digits that come before
    // a letter. 123 is spelled in "A123" but read as a number in "A-123", where the hyphen puts it
    // in a segment of its own.
    const bool hasLetters = std::any_of(segment.begin(), segment.end(), is_ascii_letter);
    std::size_t pos = 0;
    while (pos < segment.size()) {
        const char c = segment[pos];
        std::size_t end = pos;
        if (is_ascii_letter(c)) {
            while (end < segment.size() && is_ascii_letter(segment[end])) ++end;
            append_spoken(out, segment.substr(pos, end - pos));
        } else if (is_ascii_digit(c)) {
            while (end < segment.size() && is_ascii_digit(segment[end])) ++end;
            const auto words = digit_run_words(segment.substr(pos, end - pos), hasLetters);
            if (!words) return false;
            append_spoken(out, *words);
        } else if (const auto symbol = symbol_at(segment, pos)) {
            append_spoken(out, symbol->first);
            end = pos + symbol->second;
        } else {
            return false;
        }
        pos = end;
    }
    return true;
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    for (std::size_t pos = 0; pos < token.size();) {
        const char c = token[pos];
        if (is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '/') {
            ++pos;
        } else if (const auto symbol = symbol_at(token, pos)) {
            pos += symbol->second;
        } else {
            return std::nullopt;
        }
    }
    if (std::none_of(token.begin(), token.end(), is_ascii_digit)) return std::nullopt;
    // Chemical formulas and grid squares ("CO2", "A1") are not codes.
    if (token.size() > 1 && std::all_of(token.begin(), token.end() - 1, is_ascii_upper) &&
        (token.back() == '0' || token.back() == '1' || token.back() == '2'))
        return std::nullopt;
    const std::size_t slash = token.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view before = token.substr(0, slash), after = token.substr(slash + 1);
        // "5/s" gives "five per S"; with two letters, as in "5/km", the segments below are read
        // instead.
        if (is_ascii_digits(before) && after.size() == 1 && is_ascii_letter(after[0])) {
            const auto value = parse_i64_digits(before);
            if (!value) return std::nullopt;
            return number_to_words(*value) + " per " + ascii_upper(after);
        }
    }
    std::string out;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < token.size(); ++pos) {
        if (token[pos] != '-' && token[pos] != '/') continue;
        if (!serial_segment_words(token.substr(start, pos - start), out)) return std::nullopt;
        out += token[pos];
        start = pos + 1;
    }
    if (!serial_segment_words(token.substr(start), out)) return std::nullopt;
    if (out == token) return std::nullopt;
    return out;
}

}  // namespace lexwright::tn::en::serial
