#include "textnorm/itn/hi/Ordinal.h"

#include <algorithm>
#include <span>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/RewrittenWords.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::ordinal {

static_assert(filled(SUFFIXES));

namespace {

// At most this many number words before the ordinal join it.
constexpr std::size_t kMaxLeadingWords = 10;

std::string_view ordinal_suffix(std::string_view word) {
    for (std::string_view suffix : SUFFIXES)
        if (word.size() > suffix.size() && word.ends_with(suffix)) return suffix;
    return {};
}

}  // namespace

std::string process(std::string_view text) {
    const std::vector<std::string_view> words = split_whitespace(text);
    if (words.empty()) return std::string(text);
    RewrittenWords out(words.size());
    std::vector<std::string_view> phrase;
    for (std::string_view word : words) {
        const std::string_view suffix = ordinal_suffix(word);
        if (suffix.empty()) {
            out.copy(word);
            continue;
        }
        const std::string_view stem = word.substr(0, word.size() - suffix.size());
        bool done = false;
        for (std::size_t before = std::min(kMaxLeadingWords, out.words().size());; --before) {
            const auto leading = out.words().last(before);
            if (std::all_of(leading.begin(), leading.end(), fraction::is_number_word)) {
                phrase.assign(leading.begin(), leading.end());
                phrase.push_back(stem);
                if (const auto value = cardinal::words_to_number(phrase)) {
                    out.replace_last(before, cardinal::to_devanagari(*value) + std::string(suffix));
                    done = true;
                    break;
                }
            }
            if (before == 0) break;
        }
        if (!done) out.copy(word);
    }
    return out.joined(text.size() + 1);
}

}  // namespace lexwright::itn::hi::ordinal
