#include "textnorm/itn/fr/Word.h"

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::word {

static_assert(filled(LETTERS));

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trim_whitespace(token), lowered_buffer);
    const auto words = split_whitespace(lowered);
    if (words.size() < 2) return std::nullopt;
    std::string letters;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A two-word name first, so "i grec" is Y while a lone "i" stays I.
        if (i + 1 < words.size()) {
            std::string pair(words[i]);
            pair.append(" ").append(words[i + 1]);
            if (const auto letter = lookup(LETTERS, pair)) {
                letters += *letter;
                ++i;
                continue;
            }
        }
        const auto letter = lookup(LETTERS, words[i]);
        if (!letter) return std::nullopt;
        letters += *letter;
    }
    return letters;
}

}  // namespace lexwright::itn::fr::word
