/*
 * Narrows a token to its numeric characters, either through one copying loop that takes a
 * different test each time or, for telephone numbers, by cutting it into runs of digits.
 */
#include "textnorm/text/CharacterFilters.h"

#include "textnorm/text/TextHelpers.h"

namespace lexwright {

namespace {

template <class Keep>
std::string filter(std::string_view text, Keep keep) {
    std::string out;
    // The result is never longer than the input, so one reservation covers every append.
    out.reserve(text.size());
    for (char c : text)
        if (keep(c)) out += c;
    return out;
}

}  // namespace

std::string remove_commas(std::string_view text) {
    return filter(text, [](char c) { return c != ','; });
}

std::string keep_ascii_digits(std::string_view text) {
    return filter(text, is_ascii_digit);
}

std::string keep_digits_and_separators(std::string_view text) {
    return filter(text, [](char c) { return is_ascii_digit(c) || c == '.' || c == ','; });
}

std::vector<std::string> split_digit_groups(std::string_view text) {
    std::vector<std::string> groups;
    std::string current;
    for (char c : text) {
        if (is_ascii_digit(c)) {
            current += c;
        } else if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.') {
            if (!current.empty()) groups.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next group
            // starts: "(030) 12-34" gives "030", "12" and "34".
            current.clear();
        }
    }
    if (!current.empty()) groups.push_back(std::move(current));
    return groups;
}

}  // namespace lexwright
