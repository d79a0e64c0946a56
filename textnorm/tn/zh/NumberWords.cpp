/*
 * Builds Mandarin cardinals by cutting a number into groups of four digits, from the largest scale
 * down, and appending the words of each group and its scale to one string. Zero and the sign are
 * dealt with before the cutting starts. Spelling digit by digit is left to shared helpers that are
 * given the Mandarin digit table.
 */
#include "textnorm/tn/zh/NumberWords.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/DigitWords.h"

namespace lexwright::tn::zh {

static_assert(filled(DIGITS_ZH));

namespace {

// Every piece is a word or two, one blank from the piece before it.
void add(std::string& out, std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
}

// The remainder keeps the index inside the table of ten words.
void add_digit(std::string& out, std::uint32_t d) { add(out, DIGITS_ZH[d % 10]); }

// The tens and units after "qian", "bai" or "ling": the tens always carry their digit.
void add_tens_with_digit(std::string& out, std::uint32_t r) {
    add_digit(out, r / 10);
    add(out, "shi");
    if (r % 10 != 0) add_digit(out, r % 10);
}

// Digits above the lowest four are dropped. A gap in the hundreds or tens is spoken as one "ling":
// 1005 is "yi qian ling wu", 105 is "yi bai ling wu".
void add_group(std::string& out, std::uint32_t v) {
    v %= 10000;
    const std::uint32_t t = v / 1000, h = v % 1000 / 100, r = v % 100, u = v % 10;
    if (v >= 1000) {
        add_digit(out, t);
        add(out, "qian");
        if (v % 1000 < 100) {
            // A bare thousand such as 2000 ends after "qian".
            if (r < 10 && u == 0) return;
            add(out, "ling");
            if (r < 10) add_digit(out, u);
            else add_tens_with_digit(out, r);
            return;
        }
    }
    if (v % 1000 >= 100) {
        add_digit(out, h);
        add(out, "bai");
        if (r >= 10) {
            add_tens_with_digit(out, r);
        } else if (u != 0) {
            add(out, "ling");
            add_digit(out, u);
        }
        return;
    }
    // Without a hundred or thousand before it, 10 to 19 starts with "shi" alone: 15 is "shi wu",
    // but 115 is "yi bai yi shi wu".
    if (r >= 10 && r <= 19) {
        add(out, "shi");
        if (u != 0) add_digit(out, u);
    } else if (r >= 20) {
        add_tens_with_digit(out, r);
    } else if (u != 0) {
        add_digit(out, u);
    }
}

}  // namespace

std::vector<std::string_view> digit_words(std::string_view text) { return digit_words_with(text, DIGITS_ZH); }

std::string spell_digits(std::string_view text) { return spell_digits_with(text, DIGITS_ZH); }

std::string group_to_words(std::uint32_t v) {
    std::string out;
    add_group(out, v);
    return out;
}

std::string unsigned_to_words(std::uint64_t m) {
    std::string out;
    for (const auto& [value, word] : SCALES) {
        if (m < value) continue;
        const std::uint64_t q = m / value;
        // q stays below 10000: each scale is 10000 times the next, and the largest 64-bit value
        // holds only 1844 of the first.
        add_group(out, static_cast<std::uint32_t>(q));
        add(out, word);
        m -= q * value;
    }
    // For 10005 the loop leaves 5 after "yi wan", which gives "yi wan ling wu".
    if (m > 0) {
        // "ling" only before the last group, below 1000, after a scale group.
        if (m <= 999 && !out.empty()) add(out, "ling");
        add_group(out, static_cast<std::uint32_t>(m));
    }
    return out;
}

std::string number_to_words(std::int64_t n) {
    // unsigned_to_words would give an empty string for 0.
    if (n == 0) return "ling";
    // The magnitude is unsigned because the smallest 64-bit value has no positive counterpart in
    // std::int64_t.
    if (n < 0) return "fu " + unsigned_to_words(magnitude_of<std::uint64_t>(n));
    return unsigned_to_words(static_cast<std::uint64_t>(n));
}

}  // namespace lexwright::tn::zh
