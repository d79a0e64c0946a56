#include "textnorm/itn/hi/Ordinal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::ordinal {

static_assert(filled(SUFFIXES));

namespace {

// At most this many number words before the ordinal join it.
constexpr std::size_t kMaxLeadingWords = 10;

// Where a word stands in the output.
struct Place {
    std::size_t begin, size;
};

std::string_view view(std::string_view out, Place place) { return out.substr(place.begin, place.size); }

std::string_view ordinal_suffix(std::string_view word) {
    for (std::string_view suffix : SUFFIXES)
        if (word.size() > suffix.size() && word.ends_with(suffix)) return suffix;
    return {};
}

}  // namespace

std::string process(std::string_view text) {
    const LentWords words(text);
    if (words.empty()) return std::string(text);
    // The words are written out as they are read; an ordinal may then rewrite the number words just
    // before it, the last of which are kept as places in the output (a rewritten ordinal counts as
    // one word).
    std::string out;
    out.reserve(text.size() + 1);
    std::array<Place, kMaxLeadingWords> recent{};
    std::size_t kept = 0;
    const auto keep = [&](std::size_t begin) {
        if (kept == recent.size()) {
            std::move(recent.begin() + 1, recent.end(), recent.begin());
            --kept;
        }
        recent[kept++] = {begin, out.size() - begin};
    };
    std::array<std::string_view, kMaxLeadingWords + 1> phrase;
    for (std::string_view word : words) {
        if (!out.empty()) out += ' ';
        const std::size_t begin = out.size();
        const std::string_view suffix = ordinal_suffix(word);
        bool rewritten = false;
        if (!suffix.empty()) {
            // The number words just before it, from the most that may join it down to none.
            std::size_t run = 0;
            while (run < kept && fraction::is_number_word(view(out, recent[kept - 1 - run]))) ++run;
            for (std::size_t before = run;; --before) {
                for (std::size_t k = 0; k < before; ++k) phrase[k] = view(out, recent[kept - before + k]);
                phrase[before] = word.substr(0, word.size() - suffix.size());
                if (const auto value = cardinal::words_to_number(std::span(phrase).first(before + 1))) {
                    const std::size_t start = before > 0 ? recent[kept - before].begin : begin;
                    out.resize(start);
                    out += cardinal::to_devanagari(*value);
                    out += suffix;
                    kept -= before;
                    keep(start);
                    rewritten = true;
                    break;
                }
                if (before == 0) break;
            }
        }
        if (rewritten) continue;
        out += word;
        keep(begin);
    }
    return out;
}

}  // namespace lexwright::itn::hi::ordinal
