/*
 * Tries two shapes in turn: single letters before a number word, joined into one code, then a
 * number with one ASCII mark at its end, which is set off by a blank.
 */
#include "textnorm/itn/en/Word.h"

#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::en::word {

namespace {

bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const auto words = split_whitespace(text);
    if (words.size() >= 2) {
        if (const auto value = words_to_digits(words.back())) {
            std::string letters;
            bool all_letters = true;
            for (std::size_t i = 0; i + 1 < words.size() && all_letters; ++i) {
                // One longer word rules the shape out: "a b twelve" can give "ab12", "bus twelve"
                // cannot.
                all_letters = words[i].size() == 1 && is_ascii_letter(words[i][0]);
                letters += words[i];
            }
            if (all_letters) return letters + *value;
        }
    }
    // The size test keeps a lone mark from being read as an empty number.
    if (text.size() > 1 && is_ascii_punctuation(text.back())) {
        const auto number = cardinal::parse_with(text.substr(0, text.size() - 1), cardinal::words_to_number);
        if (!number) return std::nullopt;
        std::string out = *number;
        out.append(" ").append(1, text.back());
        return out;
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::en::word
