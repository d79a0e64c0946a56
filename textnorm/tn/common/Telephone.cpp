#include "textnorm/tn/common/Telephone.h"

#include "textnorm/text/TextHelpers.h"

namespace lexwright::tn {

namespace {

bool is_group_separator(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'; }

// One to three digits, not starting with "0", then groups of exactly three after one `mark` each.
bool is_thousands_grouping(std::string_view token, char mark) {
    if (token.empty() || token[0] == '0') return false;
    std::size_t group = 0, groups = 1;
    for (char c : token) {
        if (is_ascii_digit(c)) {
            if (++group > 3) return false;
        } else if (c == mark) {
            if (group == 0 || (groups > 1 && group != 3)) return false;
            group = 0;
            ++groups;
        } else {
            return false;
        }
    }
    return groups > 1 && group == 3;
}

}  // namespace

std::optional<std::string> spell_telephone(std::string_view text, std::string_view plus_word,
                                           const std::array<std::string_view, 10>& digit_words,
                                           std::string_view thousands_marks, DigitRun bare_run) {
    std::string_view token = trim_whitespace(text);
    // A full stop after the last digit ends the sentence: it stays after the words.
    const bool stop = token.size() >= 2 && token.back() == '.' && is_ascii_digit(token[token.size() - 2]);
    if (stop) token.remove_suffix(1);
    if (token.empty() || token[0] == '-') return std::nullopt;
    for (char mark : thousands_marks)
        if (is_thousands_grouping(token, mark)) return std::nullopt;
    std::size_t digits = 0;
    bool anySeparator = false;
    for (char c : token) {
        if (is_ascii_digit(c)) ++digits;
        else if (is_group_separator(c)) anySeparator = true;
        else if (c != '+') return std::nullopt;
    }
    if (digits < 7 || (!anySeparator && (digits < bare_run.fewest || digits > bare_run.most))) return std::nullopt;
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
    if (stop) out += '.';
    return out;
}

}  // namespace lexwright::tn
