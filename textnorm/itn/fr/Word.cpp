#include "textnorm/itn/fr/Word.h"

#include <vector>

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::word {

static_assert(filled(LETTERS));

namespace {

// Every word the rule reads is a letter's name or a word of one.
bool is_no_letter_word(std::string_view w) {
    static const WordSet pieces = [] {
        std::vector<std::string_view> all;
        for (const auto& [name, letter] : LETTERS) {
            for (std::size_t pos = 0;;) {
                const std::string_view piece = next_word(name, pos);
                if (piece.empty()) break;
                all.push_back(piece);
            }
        }
        return WordSet(all);
    }();
    return !pieces.contains(w);
}

// The letters named in two words ("double vé", "i grec"), asked without joining the words.
std::optional<std::string_view> two_word_letter(std::string_view first, std::string_view second) {
    struct Named {
        std::string_view first, second, letter;
    };
    static const std::vector<Named> named = [] {
        std::vector<Named> all;
        for (const auto& [name, letter] : LETTERS) {
            if (const std::size_t blank = name.find(' '); blank != std::string_view::npos)
                all.push_back({name.substr(0, blank), name.substr(blank + 1), letter});
        }
        return all;
    }();
    for (const auto& n : named)
        if (n.first == first && n.second == second) return n.letter;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(trim_whitespace(token), lowered_buffer);
    if (text_holds_word(lowered, &is_no_letter_word)) return std::nullopt;
    const auto words = split_whitespace(lowered);
    if (words.size() < 2) return std::nullopt;
    std::string letters;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A two-word name first, so "i grec" is Y while a lone "i" stays I.
        if (i + 1 < words.size()) {
            if (const auto letter = two_word_letter(words[i], words[i + 1])) {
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
