/*
 * Builds Spanish cardinals and fits them to the noun that follows. Numbers are split by SCALES
 * from the largest down, with below_thousand supplying the words of each part. Gender is applied
 * afterwards by editing the finished text, so the endings matched there depend on the spelling in
 * the word tables.
 */
#include "textnorm/tn/es/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Nouns.h"

#include <algorithm>

namespace lexwright::tn::es {

static_assert(filled(ONES) && filled(TENS) && filled(HUNDREDS) && filled(FEMININE_NOUNS) && filled(MASCULINE_NOUNS));

namespace {

std::string positive_to_words(std::uint64_t m);

// The count in front of a scale word: below a thousand the speller's words, above it the whole
// reading again, so every 64-bit value has words.
std::string count_words(std::uint64_t count) {
    // Two thousand million has a count of 2000 millions, which is read again as "dos mil" to give
    // "dos mil millones". The recursion ends because such a count is at least a million times
    // smaller than the value it came from.
    return count < 1000 ? below_thousand(static_cast<std::uint32_t>(count)) : positive_to_words(count);
}

std::string positive_to_words(std::uint64_t m) {
    std::string out;
    for (const Scale& scale : SCALES) {
        if (m < scale.value) continue;
        const std::uint64_t count = m / scale.value;
        // Only the remainder goes on to smaller scales, so SCALES must stay largest first: 21500
        // gives "veintiun mil" and leaves 500 for "quinientos".
        m %= scale.value;
        // One thousand is "mil" alone, while the larger scales say "un millon" and "un billon".
        if (count == 1) append_word(out, scale.value == 1000 ? std::string("mil") : "un " + std::string(scale.singular));
        // The count before a scale word is read as before a noun: "veintiun mil", "ciento un millones".
        else append_word(out, shorten_before_noun(count_words(count)) + " " + std::string(scale.plural));
    }
    if (m != 0) append_word(out, below_thousand(static_cast<std::uint32_t>(m)));
    return out;
}

}  // namespace

std::string below_thousand(std::uint32_t value) {
    const std::uint32_t h = value / 100, r = value % 100;
    // Only the exact hundred is "cien"; 101 goes on to "ciento uno".
    if (h == 1 && r == 0) return "cien";
    std::string out;
    if (h >= 1) {
        out = HUNDREDS[h - 1];
        if (r == 0) return out;
        out += ' ';
    }
    if (r == 0) return out;
    if (r < 30) return out += ONES[r];
    // TENS starts at 30, hence the minus 3: 45 takes entry 1, "cuarenta", then "y cinco".
    out += TENS[r / 10 - 3];
    if (r % 10 != 0) out.append(" y ").append(ONES[r % 10]);
    return out;
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "cero";
    // The magnitude is taken as unsigned because the lowest 64-bit value has no positive signed
    // counterpart.
    if (n < 0) return "menos " + positive_to_words(magnitude_of<std::uint64_t>(n));
    return positive_to_words(static_cast<std::uint64_t>(n));
}

std::string spell_digits(std::string_view text) { return spell_digits_with(text, ONES); }

std::vector<std::string_view> digit_words(std::string_view text) { return digit_words_with(text, ONES); }

std::string shorten_before_noun(std::string words) {
    // The endings cover "uno" alone, "ciento uno" and "veintiuno"; dropping the last letter leaves
    // "un".
    if (words == "uno" || words.ends_with(" uno") || words.ends_with("iuno")) words.pop_back();
    return words;
}

std::string feminine_before_noun(std::string words) {
    if (words == "uno" || words.ends_with(" uno") || words.ends_with("iuno")) words.back() = 'a';
    // The hundreds count the noun itself only below the millions, which are masculine nouns.
    std::size_t from = 0;
    // The search text " millon" also finds " millones". For 200200000 the first hundreds stay
    // masculine and the later ones change: "doscientos millones doscientas mil".
    for (std::string_view scale : {" millon", " billon"}) {
        const std::size_t at = words.rfind(scale);
        if (at != std::string::npos) from = std::max(from, at);
    }
    for (std::size_t at = words.find("ientos", from); at != std::string::npos; at = words.find("ientos", at + 6)) {
        // The replacement has the same length, so the search can resume 6 characters on.
        words.replace(at + 4, 2, "as");
    }
    return words;
}

std::optional<bool> noun_is_feminine(std::string_view noun) {
    if (is_listed_noun(FEMININE_NOUNS, noun)) return true;
    if (is_listed_noun(MASCULINE_NOUNS, noun)) return false;
    return std::nullopt;
}

std::string before_noun(std::string words, bool feminine) {
    return feminine ? feminine_before_noun(std::move(words)) : shorten_before_noun(std::move(words));
}

}  // namespace lexwright::tn::es
