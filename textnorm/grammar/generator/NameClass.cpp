#include "textnorm/grammar/generator/EnglishClasses.h"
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

Grammar name_token(const Grammar& body) { return weighted(concat({insert(kOpen), body, insert(kClose)}), 1.0f); }

}  // namespace

// Within a piece of text between white space, words and marks alternate and a word is never
// followed directly by another word, so every text has one reading in name tokens. A class token
// costs nothing and a name token one, so the reading with the fewest name tokens wins.
Grammar name_classifier(bool spaceTokens, const Grammar* classes) {
    const auto space = byte_class(is_ascii_space);
    const auto wordByte = byte_class([](unsigned char b) { return !is_ascii_space(b) && !is_ascii_punct(b); });
    const auto word = classes ? unite({name_token(plus(wordByte)), *classes}) : name_token(plus(wordByte));
    const auto marks = plus(name_token(byte_class(is_ascii_punct)));
    const auto piece = unite({concat({marks, star(concat({word, marks})), optional(word)}),
                              concat({word, star(concat({marks, word})), star(marks)})});
    if (spaceTokens) {
        const auto blank = name_token(concat({replace(space, " "), star(remove(space))}));
        return compact(concat({optional(blank), star(concat({piece, blank})), optional(piece)}));
    }
    const auto gap = plus(remove(space));
    return compact(concat({star(remove(space)), optional(concat({piece, star(concat({gap, piece})), star(remove(space))}))}));
}

Grammar name_verbalizer() {
    // The driver writes a name token as: blank, "tokens { ", the field, " } ".
    return optimize(concat({remove(" tokens { name: \""), sigma_star(), remove("\"  } ")}));
}

Grammar identity_post() { return optimize(sigma_star()); }

}  // namespace lexwright::grammargen

namespace lexwright::grammargen {

Grammar class_token(const std::string& cls, const std::string& field, const Grammar& words) {
    return concat({insert("tokens { " + cls + " { " + field + ": \""), words, insert("\" } } ")});
}

Grammar class_verbalizer(const std::string& cls, const std::string& field) {
    return optimize(concat({remove(" tokens {  " + cls + " { " + field + ": \""), sigma_star(), remove("\"  }  } ")}));
}

}  // namespace lexwright::grammargen
