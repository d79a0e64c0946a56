#include "textnorm/text/SentenceEnd.h"

#include <array>

namespace lexwright {

namespace {

// Words before a name: their stop never ends a sentence.
constexpr std::array<std::string_view, 14> kBeforeNameEn{"Dr",  "Mr",   "Mrs", "Ms",  "St", "Prof", "Gen", "Gov",
                                                         "Sgt", "Capt", "Lt",  "Rev", "Mt", "vs"};

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// "U.S", "U.K": capital letters with a stop after each but the last.
bool is_capital_initials(std::string_view word) {
    if (word.size() < 3) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i % 2 == 0 ? !is_upper(word[i]) : word[i] != '.') return false;
    }
    return word.size() % 2 == 1;
}

}  // namespace

bool full_stop_ends_sentence(std::string_view language, std::string_view word, std::string_view next) {
    if (language == "de") return next.empty();
    if (language != "en") return false;
    if (next.empty()) return true;
    if (!is_upper(next.front())) return false;
    for (std::string_view title : kBeforeNameEn) {
        if (word == title) return false;
    }
    return !is_capital_initials(word);
}

}  // namespace lexwright
