/*
 * Spells out a single word that mixes letters, digits and symbols. parse walks it once, cutting
 * letter runs, digit runs and symbols, and joins their spoken parts with blanks; flags set on the
 * way decide at the end whether the mix is one to read.
 */
#include "textnorm/tn/en/Word.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/NumberWords.h"

namespace lexwright::tn::en::word {

// An empty symbol would match anywhere and move `pos` by nothing, so the loop in parse would not
// end.
static_assert(filled(SYMBOL_WORDS));

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty() || split_whitespace(token).size() != 1 || ascii_lower(token) == "and/or") return std::nullopt;
    std::string out;
    const auto add = [&out](std::string_view part) { (out.empty() ? out : out.append(" ")).append(part); };
    bool symbol = false, letters = false, digits = false, small = false;
    for (std::size_t pos = 0; pos < token.size();) {
        const std::size_t start = pos;
        if (is_ascii_letter(token[pos])) {
            for (; pos < token.size() && is_ascii_letter(token[pos]); ++pos)
                if (token[pos] >= 'a' && token[pos] <= 'z') small = true;
            add(token.substr(start, pos - start));
            letters = true;
            continue;
        }
        if (is_ascii_digit(token[pos])) {
            while (pos < token.size() && is_ascii_digit(token[pos])) ++pos;
            add(spell_digits(token.substr(start, pos - start)));
            digits = true;
            continue;
        }
        const auto* found = [&]() -> const std::pair<std::string_view, std::string_view>* {
            for (const auto& entry : SYMBOL_WORDS)
                if (token.substr(pos).starts_with(entry.first)) return &entry;
            return nullptr;
        }();
        if (!found) return std::nullopt;
        add(found->second);
        pos += found->first.size();
        symbol = true;
    }
    // Without a symbol, letters and digits need a small letter among them: "mp3" gives "mp three",
    // while "MP3" and "mp" give nothing.
    if (!symbol && !(letters && digits && small)) return std::nullopt;
    if (out == token) return std::nullopt;
    return out;
}

}  // namespace lexwright::tn::en::word
