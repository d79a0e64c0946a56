#include "textnorm/tn/en/Telephone.h"

#include <algorithm>
#include <array>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/common/Telephone.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::telephone {

namespace {

constexpr std::array<std::string_view, 10> DIGITS{ONES[0], ONES[1], ONES[2], ONES[3], ONES[4],
                                                 ONES[5], ONES[6], ONES[7], ONES[8], ONES[9]};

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
        if (i + 1 < parts.size()) out += digits ? ", " : " ";
    }
    return out;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    if (auto spoken = letters_and_digits(token)) return spoken;
    // The English cardinal groups thousands with ",", which no telephone number holds.
    return spell_telephone(token, "plus", DIGITS, "");
}

}  // namespace lexwright::tn::en::telephone
