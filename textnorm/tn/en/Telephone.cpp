/*
 * Turns telephone numbers and number codes into words by trying three readings in turn, the first
 * with a result winning. code takes service numbers, long digit runs and numbers after a known
 * word; letters_and_digits takes hyphenated capitals and digits; what is left goes to the shared
 * spell_telephone. For numbers said in pairs, pair_code finds the digit runs, and in_pairs and
 * two_digits say them.
 */
#include "textnorm/tn/en/Telephone.h"

#include <algorithm>
#include <array>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::telephone {

namespace {

// Indexed by a digit character minus '0', so the order must stay zero to nine; spell_telephone
// gets the same table.
constexpr std::array<std::string_view, 10> DIGITS{ONES[0], ONES[1], ONES[2], ONES[3], ONES[4],
                                                 ONES[5], ONES[6], ONES[7], ONES[8], ONES[9]};

// Empty pieces are kept, so "1--A" gives three. The pieces are views into `text` and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::optional<std::string> letters_and_digits(std::string_view token) {
    if (token.find('-') == std::string_view::npos) return std::nullopt;
    if (std::any_of(token.begin(), token.end(), is_ascii_lower)) return std::nullopt;
    const auto parts = split(token, '-');
    // Fewer than three parts, as in "AB-12", are turned down.
    if (parts.size() < 3) return std::nullopt;
    bool anyDigits = false, anyLetters = false;
    for (auto part : parts) {
        if (is_ascii_digits(part)) anyDigits = true;
        else if (is_ascii_letters(part)) anyLetters = true;
        else return std::nullopt;
    }
    if (!anyDigits || !anyLetters) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool digits = is_ascii_digit(parts[i][0]);
        if (digits) {
            const auto value = parse_i64_digits(parts[i]);
            if (!value) return std::nullopt;
            out += number_to_words(*value);
        } else {
            out += parts[i];
        }
        // A comma follows digits and a blank follows letters: "1-800-CALL-NOW" gives "one, eight
        // hundred, CALL NOW".
        if (i + 1 < parts.size()) out += digits ? ", " : " ";
    }
    return out;
}

// Needs exactly two digits: "05" is "oh five", "57" is "fifty seven".
std::string two_digits(std::string_view digits) {
    if (digits[0] == '0') return std::string("oh ") + std::string(DIGITS[digits[1] - '0']);
    return number_to_words((digits[0] - '0') * 10 + (digits[1] - '0'));
}

// "857" is "eight fifty seven", "1200" "twelve hundred", "805" "eight oh five"; longer runs are
// said digit by digit.
std::string in_pairs(std::string_view digits) {
    if (digits.size() > 4) return spell_digits(digits);
    // A short run is read by value, so "05" alone is "five", though the same digits at the end of
    // "805" are "oh five".
    if (digits.size() <= 2) return number_to_words(*parse_i64_digits(digits));
    // Three or four digits remain, so the head has one or two: "0512" splits into "05" and "12"
    // and gives "oh five twelve".
    const std::string_view head = digits.substr(0, digits.size() - 2), tail = digits.substr(digits.size() - 2);
    std::string out = head.size() == 1 ? std::string(DIGITS[head[0] - '0']) : two_digits(head);
    return out + " " + (tail == "00" ? std::string("hundred") : two_digits(tail));
}

// "UA857", "4B": letters one by one, digits in pairs.
std::optional<std::string> pair_code(std::string_view code) {
    std::string out;
    bool digits = false;
    for (std::size_t i = 0; i < code.size();) {
        std::size_t j = i;
        if (is_ascii_digit(code[i])) {
            while (j < code.size() && is_ascii_digit(code[j])) ++j;
            (out += out.empty() ? "" : " ") += in_pairs(code.substr(i, j - i));
            digits = true;
        } else if (is_ascii_upper(code[i])) {
            ++j;
            (out += out.empty() ? "" : " ") += code[i];
        } else {
            return std::nullopt;
        }
        i = j;
    }
    // Letters alone are no code: "gate AB" is left to the later readings.
    if (!digits) return std::nullopt;
    return out;
}

std::optional<std::string> code(std::string_view token) {
    if (contains(SERVICE_NUMBERS, token)) return spell_digits(token);
    // Shorter bare runs, service numbers aside, go on to spell_telephone.
    if (is_ascii_digits(token) && token.size() == 10) {
        return spell_digits(token.substr(0, 3)) + ", " + spell_digits(token.substr(3, 3)) + ", " + spell_digits(token.substr(6));
    }
    if (is_ascii_digits(token) && token.size() > 10) return spell_digits(token);
    // Cut at the first blank; everything after it must be the number. The word is compared in
    // lower case but copied as written.
    const std::size_t blank = token.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view word = token.substr(0, blank), number = token.substr(blank + 1);
    const std::string lower = ascii_lower(word);
    if (contains(CODE_WORDS, lower) && is_ascii_digits(number)) return std::string(word) + " " + spell_digits(number);
    if (contains(PAIR_WORDS, lower)) {
        if (auto spoken = pair_code(number)) return std::string(word) + " " + *spoken;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (auto spoken = code(token)) return spoken;
    if (auto spoken = letters_and_digits(token)) return spoken;
    // The English cardinal groups thousands with ",", which no telephone number holds.
    return spell_telephone(token, "plus", DIGITS, "");
}

}  // namespace lexwright::tn::en::telephone
