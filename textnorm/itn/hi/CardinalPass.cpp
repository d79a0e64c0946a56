#include "textnorm/itn/hi/CardinalPass.h"

#include <algorithm>
#include <vector>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/NumberRuns.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn::hi::cardinal {

namespace {

// A number read at most this many words long.
constexpr std::size_t kLongestSpan = 15;

// Also the word "Arab": a span that starts with it is no number ("अरब देश"), while "एक अरब" is.
constexpr std::string_view kArab = "अरब";

}  // namespace

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    // Each word's core, without one trailing mark; its mark is the rest of the word.
    LentList<std::string_view> lentCores;
    std::vector<std::string_view>& cores = *lentCores;
    cores.reserve(n);
    for (std::string_view w : words) cores.push_back(split_trailing_punctuation(w).first);
    const auto has_mark = [&](std::size_t k) { return cores[k].size() < words[k].size(); };
    const NumberRuns runs(cores);

    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        // A span holds number words only, and only its last word may carry a mark: "दो, सौ" is two
        // numbers.
        std::size_t longest = std::min(runs.number_end(i), i + kLongestSpan);
        for (std::size_t k = i; k < longest; ++k)
            if (has_mark(k)) longest = k + 1;
        if (cores[i] == kArab) return std::nullopt;
        for (std::size_t end = longest; end > i; --end) {
            if (const auto value = runs.read(i, end)) {
                append_word(out, to_devanagari(*value));
                out += words[end - 1].substr(cores[end - 1].size());
                return end;
            }
        }
        return std::nullopt;
    });
}

}  // namespace lexwright::itn::hi::cardinal
