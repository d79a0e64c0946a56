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

// Every token costs the same, so the best path makes as few tokens as it can: words stay whole.
constexpr float kTokenWeight = 1.0f;

Grammar name_token(const Grammar& body) {
    return weighted(concat({insert(kOpen), body, insert(kClose)}), kTokenWeight);
}

}  // namespace

Grammar name_classifier(bool spaceTokens) {
    const auto space = byte_class(is_ascii_space);
    const auto punct = byte_class(is_ascii_punct);
    const auto wordByte = byte_class([](unsigned char b) { return !is_ascii_space(b) && !is_ascii_punct(b); });
    const auto word = name_token(plus(wordByte));
    const auto mark = name_token(punct);
    if (spaceTokens) {
        const auto blank = name_token(concat({replace(space, " "), star(remove(space))}));
        return optimize(plus(unite({word, mark, blank})));
    }
    const auto gap = star(remove(space));
    return optimize(concat({gap, plus(concat({unite({word, mark}), gap}))}));
}

Grammar name_verbalizer() {
    // The driver writes a name token as: blank, "tokens { ", the field, " } ".
    return optimize(concat({remove(" tokens { name: \""), sigma_star(), remove("\"  } ")}));
}

Grammar identity_post() { return optimize(sigma_star()); }

}  // namespace lexwright::grammargen
