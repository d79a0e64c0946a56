#include "textnorm/tn/common/Telephone.h"

#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

namespace {

bool is_group_separator(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'; }

}  // namespace

std::optional<std::string> spell_telephone(std::string_view text, std::string_view plus_word,
                                           const std::array<std::string_view, 10>& digit_words) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    std::size_t digits = 0;
    bool anySeparator = false;
    for (char c : token) {
        if (is_ascii_digit(c)) ++digits;
        else if (is_group_separator(c)) anySeparator = true;
        else if (c != '+') return std::nullopt;
    }
    if (digits < 7 || !anySeparator) return std::nullopt;
    const bool plus = token[0] == '+';
    // The groups split_digit_groups would cut, spoken as they are found: a long number never
    // builds its list of groups.
    const std::string_view rest = plus ? trim_start_whitespace(token.substr(1)) : token;
    std::string out;
    out.reserve(digits * 7);
    bool inGroup = false;
    for (char c : rest) {
        if (is_ascii_digit(c)) {
            if (inGroup) out += ' ';
            else if (!out.empty()) out += ", ";
            else if (plus) out.append(plus_word).append(" ");
            out += digit_words[static_cast<std::size_t>(c - '0')];
            inGroup = true;
        } else if (is_group_separator(c)) {
            inGroup = false;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace lexwright::tn
