#include "textnorm/itn/hi/Ordinal.h"

#include <algorithm>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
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
    std::vector<std::string> out;
    for (std::string_view word : words) {
        const std::string_view suffix = ordinal_suffix(word);
        if (suffix.empty()) {
            out.emplace_back(word);
            continue;
        }
        const std::string_view stem = word.substr(0, word.size() - suffix.size());
        bool written = false;
        for (std::size_t before = std::min(kMaxLeadingWords, out.size());; --before) {
            const std::size_t from = out.size() - before;
            const bool all_numbers = std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                                 [](const std::string& w) { return fraction::is_number_word(w); });
            if (all_numbers) {
                std::vector<std::string_view> phrase(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
                phrase.push_back(stem);
                if (const auto value = cardinal::words_to_number(phrase)) {
                    out.resize(from);
                    out.push_back(cardinal::to_devanagari(*value) + std::string(suffix));
                    written = true;
                    break;
                }
            }
            if (before == 0) break;
        }
        if (!written) out.emplace_back(word);
    }
    return join_words(out);
}

}  // namespace lexwright::itn::hi::ordinal
