#include "textnorm/tn/en/Cardinal.h"

#include <algorithm>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::cardinal {

std::optional<std::string> parse(std::string_view text) {
    std::string out;
    if (!append_words(out, text)) return std::nullopt;
    return out;
}

bool append_words(std::string& out, std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return false;
    const bool negative = token[0] == '-';
    const std::string_view body = negative ? token.substr(1) : token;
    bool digit = false, comma = false;
    for (char c : body) {
        if (is_ascii_digit(c)) digit = true;
        else if (c == ',') comma = true;
        else return false;
    }
    // A comma after the digits is punctuation ("In 2010, we moved"), not a thousands mark.
    if (!digit || body.back() == ',') return false;
    // A code ("007") is spelled; so is a run of digits too long for number words.
    const bool spellable = !negative && !comma && body.size() >= 2;
    if (spellable && body[0] == '0') {
        append_spelled_digits(out, body);
        return true;
    }
    const std::string withoutCommas = comma ? remove_commas(body) : std::string();
    const auto value = parse_digits<uint128>(comma ? std::string_view(withoutCommas) : body);
    const auto words = value ? number_to_words_and(*value) : std::nullopt;
    if (!words) {
        if (!spellable) return false;
        append_spelled_digits(out, body);
        return true;
    }
    if (negative) out += "minus ";
    out += *words;
    return true;
}

}  // namespace lexwright::tn::en::cardinal
