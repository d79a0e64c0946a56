#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

namespace {

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool is_ascii_punct(unsigned char b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

constexpr std::string_view kOpen = "tokens { name: \"";
constexpr std::string_view kClose = "\" } ";

Grammar name_token(const Grammar& body) { return concat({insert(kOpen), body, insert(kClose)}); }

}  // namespace

// Within a piece of text between white space, words and marks alternate and a word is never
// followed directly by another word, so every text has exactly one reading: no weights needed,
// and composition never branches into other segmentations.
Grammar name_classifier(bool spaceTokens) {
    const auto space = byte_class(is_ascii_space);
    const auto wordByte = byte_class([](unsigned char b) { return !is_ascii_space(b) && !is_ascii_punct(b); });
    const auto word = name_token(plus(wordByte));
    const auto marks = plus(name_token(byte_class(is_ascii_punct)));
    const auto piece = unite({concat({marks, star(concat({word, marks})), optional(word)}),
                              concat({word, star(concat({marks, word})), star(marks)})});
    if (spaceTokens) {
        const auto blank = name_token(concat({replace(space, " "), star(remove(space))}));
        return optimize(concat({optional(blank), star(concat({piece, blank})), optional(piece)}));
    }
    const auto gap = plus(remove(space));
    return optimize(concat({star(remove(space)), optional(concat({piece, star(concat({gap, piece})), star(remove(space))}))}));
}

Grammar name_verbalizer() {
    // The driver writes a name token as: blank, "tokens { ", the field, " } ".
    return optimize(concat({remove(" tokens { name: \""), sigma_star(), remove("\"  } ")}));
}

Grammar identity_post() { return optimize(sigma_star()); }

}  // namespace lexwright::grammargen
