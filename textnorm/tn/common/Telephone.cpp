#include "textnorm/tn/common/Telephone.h"

#include "textnorm/text/CharacterFilters.h"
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
    const auto groups = split_digit_groups(plus ? trim_start_whitespace(token.substr(1)) : token);
    if (groups.empty()) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) out += ", ";
        if (i == 0 && plus) out.append(plus_word).append(" ");
        for (std::size_t k = 0; k < groups[i].size(); ++k) {
            if (k > 0) out += ' ';
            out += digit_words[static_cast<std::size_t>(groups[i][k] - '0')];
        }
    }
    return out;
}

}  // namespace lexwright::tn
