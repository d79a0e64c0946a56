#include "textnorm/itn/de/Fraction.h"

#include <vector>

#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::fraction {

static_assert(filled(DENOMINATORS));

namespace {

using Words = std::vector<std::string_view>;

constexpr std::size_t kMaxSplitWords = 64;

std::string joined(const Words& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) append_word(out, words[i]);
    return out;
}

std::optional<int128> numerator(std::string_view text) {
    if (text == "null") return 0;
    return cardinal::words_to_number(text);
}

// "numerator/denominator" of the words, or nothing.
std::optional<std::string> read_fraction(const Words& words) {
    const std::size_t n = words.size();
    if (n == 0) return std::nullopt;
    // Each split point reads the whole denominator phrase again; longer phrases are left to the
    // one-word table so the search stays bounded.
    if (n >= 2 && n <= kMaxSplitWords && words.back().ends_with("stel")) {
        // A denominator of two or more words: "zwei hundertstel" is read as "zwei hundert".
        for (std::size_t k = 1; k + 2 <= n; ++k) {
            std::string phrase = joined(words, k, n);
            phrase.resize(phrase.size() - 4);
            const auto denominator = cardinal::words_to_number(phrase);
            if (!denominator) continue;
            const auto top = numerator(joined(words, 0, k));
            if (!top) continue;
            return to_decimal(*top) + "/" + to_decimal(*denominator);
        }
    }
    const auto denominator = lookup(DENOMINATORS, words.back());
    if (!denominator || n != 2) return std::nullopt;
    const auto top = numerator(words[0]);
    if (!top) return std::nullopt;
    return to_decimal(*top) + "/" + to_decimal(*denominator);
}

// Every reading is number words and a denominator: a word of the table or one ending in "stel".
bool is_foreign(std::string_view w) {
    return !cardinal::is_number_word(w) && !lookup(DENOMINATORS, w) && !w.ends_with("stel");
}

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    std::string_view text = trim_whitespace(lowered);
    if (cardinal::holds_word(text, token, &is_foreign)) return std::nullopt;
    std::string sign;
    if (text.size() >= 6 && text.starts_with("minus ")) {
        text.remove_prefix(6);
        sign = "-";
    }
    const Words words = split_whitespace(text);
    if (auto fraction = read_fraction(words)) return sign + *fraction;

    // A mixed number: the whole part, then a fraction whose denominator is one word.
    const std::size_t n = words.size();
    if (n < 3 || !lookup(DENOMINATORS, words.back())) return std::nullopt;
    const auto fraction = read_fraction(Words{words[n - 2], words[n - 1]});
    const auto whole = cardinal::words_to_number(joined(words, 0, n - 2));
    if (!fraction || !whole) return std::nullopt;
    return sign + to_decimal(*whole) + " " + *fraction;
}

}  // namespace lexwright::itn::de::fraction
