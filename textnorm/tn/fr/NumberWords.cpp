/*
 * Builds French number words from small tables. A signed value has its sign and zero handled
 * first, is then cut into scales of a thousand, and each group below 1000 is split into hundreds
 * and a rest below 100. Separate helpers read digits singly or in pairs and adapt a finished count
 * to a feminine noun.
 */
#include "textnorm/tn/fr/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"
#include "textnorm/tn/common/Nouns.h"

namespace lexwright::tn::fr {

static_assert(filled(UNITS_FR) && filled(TENS_FR) && filled(FEMININE_NOUNS));

namespace {

// Tens from 20 to 60 have their own words. From 70 the count runs on from sixty and from 80 on
// from eighty, so the rest reaches 19: 77 takes UNITS_FR[17] for "soixante-dix-sept", and 91 takes
// UNITS_FR[11] for "quatre-vingt-onze". 71 stands apart because it takes "et", which 81 and 91 do
// not.
std::string below_hundred(std::uint32_t r) {
    if (r < 20) return std::string(UNITS_FR[r]);
    if (r < 70) {
        const std::string tens(TENS_FR[r / 10 - 2]);
        const std::uint32_t u = r % 10;
        if (u == 0) return tens;
        if (u == 1) return tens + " et un";
        return tens + "-" + std::string(UNITS_FR[u]);
    }
    if (r == 71) return "soixante et onze";
    if (r < 80) return "soixante-" + std::string(UNITS_FR[r - 60]);
    if (r == 80) return "quatre-vingts";
    return "quatre-vingt-" + std::string(UNITS_FR[r - 80]);
}

}  // namespace

std::vector<std::string_view> digit_words(std::string_view text) { return digit_words_with(text, UNITS_FR); }

std::string spell_digits(std::string_view text) { return spell_digits_with(text, UNITS_FR); }

std::string group_to_words(std::uint32_t n, bool final_cents) {
    n %= 1000;
    const std::uint32_t h = n / 100, r = n % 100;
    std::string out;
    // A single hundred is "cent" with no "un" before it.
    if (h == 1) out = "cent";
    else if (h > 1) out = std::string(UNITS_FR[h]) + (final_cents && r == 0 ? " cents" : " cent");
    if (r != 0) append_word(out, below_hundred(r));
    return out;
}

std::string unsigned_to_words(std::uint64_t n) {
    std::string out;
    // Relies on SCALES_FR running from largest to smallest: each step leaves a remainder for the
    // next, which keeps the later quotients below 1000. The first is at most 18 for a 64-bit
    // value. 1002000 gives "un million", leaves 2000, then adds "deux mille".
    for (const auto& [step, word] : SCALES_FR) {
        if (n < step) continue;
        const std::uint32_t c = static_cast<std::uint32_t>(n / step);
        n %= step;
        if (step == 1000) append_word(out, c == 1 ? std::string("mille") : group_to_words(c, false) + " mille");
        else if (c == 1) append_word(out, "un " + std::string(word));
        else append_word(out, group_to_words(c, false) + " " + std::string(word) + "s");
    }
    if (n != 0) append_word(out, group_to_words(static_cast<std::uint32_t>(n), out.empty()));
    return out;
}

std::string number_to_words(std::int64_t n) {
    // Zero is caught here because unsigned_to_words returns an empty string for it.
    if (n == 0) return "zero";
    // The magnitude is unsigned because the smallest 64-bit value has no positive signed
    // counterpart.
    if (n < 0) return "moins " + unsigned_to_words(magnitude_of<std::uint64_t>(n));
    return unsigned_to_words(static_cast<std::uint64_t>(n));
}

// The text must hold ASCII digits only, as each character indexes a table after '0' is subtracted.
// "06123" gives "zero six, douze, trois".
std::string digit_pairs(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!out.empty()) out += ", ";
        const auto first = static_cast<std::uint32_t>(digits[i] - '0');
        if (i + 1 == digits.size()) {
            out += UNITS_FR[first];
        } else if (first == 0) {
            out.append("zero ").append(UNITS_FR[static_cast<std::size_t>(digits[i + 1] - '0')]);
        } else {
            out += number_to_words(first * 10 + static_cast<std::uint32_t>(digits[i + 1] - '0'));
        }
    }
    return out;
}

std::string feminine_before_noun(std::string words) {
    // The blank or hyphen makes "un" a whole last word: "quatre-vingt-un" becomes
    // "quatre-vingt-une".
    if (words == "un" || words.ends_with(" un") || words.ends_with("-un")) words += 'e';
    return words;
}

bool is_feminine_noun(std::string_view noun) { return is_listed_noun(FEMININE_NOUNS, noun); }

std::string before_noun(std::string words, bool feminine) {
    return feminine ? feminine_before_noun(std::move(words)) : words;
}

}  // namespace lexwright::tn::fr
