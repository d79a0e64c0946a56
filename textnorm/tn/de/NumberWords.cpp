/*
 * Builds German cardinals and ordinals from small word tables. A large value is taken apart from
 * the top: the scales down to a million first, then the thousands, then the last three digits,
 * with hundreds and tens appended to one growing string. Ordinals are made from the finished
 * cardinal by adding or replacing its ending, so they depend on the exact words the cardinal code
 * writes.
 */
#include "textnorm/tn/de/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::de {

static_assert(filled(DIGITS_DE) && filled(TEENS_DE) && filled(TENS_DE) && filled(DATE_ORDINALS_DE));

namespace {

// The ordinal of 1 to 19.
std::string small_ordinal(std::uint32_t value) {
    for (const auto& [n, word] : ORDINALS_DE)
        if (n == value) return std::string(word);
    // 9 to 19 are regular and add "te" to the cardinal: 12 gives "zwoelfte".
    return tens_to_words(value) + "te";
}

}  // namespace

std::string spell_digits(std::string_view text) { return spell_digits_with(text, DIGITS_DE); }

namespace {

void append_tens(std::string& out, std::uint32_t value) {
    if (value <= 12) {
        out += DIGITS_DE[value];
    } else if (value <= 19) {
        out += TEENS_DE[value - 13];
    } else {
        // The value must be below 100 here: for 105 the tens digit is 0 and the index t - 2 would
        // wrap round. The unit comes first in German, so 21 is "ein", "und", "zwanzig".
        const std::uint32_t t = value / 10 % 10, u = value % 10;
        if (u != 0) out.append(ONES_DE[u]).append("und");
        out += TENS_DE[t - 2];
    }
}

void append_group(std::string& out, std::uint32_t value) {
    value %= 1000;
    if (value >= 100) out.append(ONES_DE[value / 100]).append("hundert");
    // A rest of 0 is skipped, as append_tens would write "null" after the hundreds.
    if (value % 100 != 0) append_tens(out, value % 100);
}

void blank(std::string& out) {
    if (!out.empty()) out += ' ';
}

}  // namespace

std::string tens_to_words(std::uint32_t value) {
    std::string out;
    append_tens(out, value);
    return out;
}

std::string group_to_words(std::uint32_t value) {
    std::string out;
    append_group(out, value);
    return out;
}

// 0 gives an empty string, which is why number_to_words answers "null" itself.
std::string unsigned_to_words(std::uint64_t value) {
    std::string out;
    for (const ScaleStep& step : SCALES_DE) {
        if (value < step.value) continue;
        const std::uint64_t count = value / step.value;
        blank(out);
        if (count >= 2) {
            append_group(out, static_cast<std::uint32_t>(count));
            out.append(" ").append(step.plural);
        } else {
            out += step.one;
        }
        // Neighbouring scales are 1000 apart, so the remainder keeps the next count below 1000, as
        // append_group needs. The first count is at most 18 in 64 bits.
        value %= step.value;
    }
    if (value < 1000) {
        if (value != 0) {
            blank(out);
            append_group(out, static_cast<std::uint32_t>(value));
        }
        return out;
    }
    const std::uint32_t t = static_cast<std::uint32_t>(value / 1000), r = static_cast<std::uint32_t>(value % 1000);
    blank(out);
    // One thousand has its own case because append_group writes 1 as "eins".
    if (t == 1) {
        out += "eintausend";
    } else {
        append_group(out, t);
        out += "tausend";
    }
    // A rest below 100 joins the thousands in one word; a larger one is a word of its own.
    if (r >= 100) out += ' ';
    if (r != 0) append_group(out, r);
    return out;
}

std::string number_to_words(std::int64_t n) {
    if (n == 0) return "null";
    // The lowest signed value has no positive counterpart in its own type, so its magnitude is
    // taken as unsigned.
    if (n < 0) return "minus " + unsigned_to_words(magnitude_of<std::uint64_t>(n));
    return unsigned_to_words(static_cast<std::uint64_t>(n));
}

std::string ordinal_words(std::uint64_t value) {
    if (value <= 19) return small_ordinal(static_cast<std::uint32_t>(value));
    std::string cardinal = unsigned_to_words(value);
    const std::uint32_t last = static_cast<std::uint32_t>(value % 100);
    // The cardinal ends in the words of its last two digits; from 100 up, 1 to 19 there take their
    // own ordinal ("einhunderterste", not "einhunderteinsste").
    if (last >= 1 && last <= 19) {
        // The cut relies on the cardinal ending in exactly what tens_to_words gives for these
        // digits. For 112, "zwoelf" comes off "einhundertzwoelf" and "zwoelfte" goes on.
        cardinal.resize(cardinal.size() - tens_to_words(last).size());
        return cardinal + small_ordinal(last);
    }
    return cardinal + "ste";
}

std::string date_ordinal_words(std::uint32_t value) {
    // 0 to 8 come from the table; later days add "r" to the ordinal, so 31 is "einunddreissigste"
    // and then "einunddreissigster".
    if (value < DATE_ORDINALS_DE.size()) return std::string(DATE_ORDINALS_DE[value]);
    return ordinal_words(value) + "r";
}

}  // namespace lexwright::tn::de
