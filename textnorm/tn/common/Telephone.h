#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn {

// A telephone number read digit by digit, group by group: ASCII digits, blanks, "(", ")", "+", "-"
// and "." only, at least 7 digits and at least one group separator. The digit groups (as
// split_digit_groups cuts them: a blank, "(", ")", "-" or "." ends one) are joined by ", "; a
// leading "+" puts `plus_word` and a blank before the first group.
// A full stop right after the last digit ends a sentence and comes back after the words.
// A number is left to the cardinal rule: a leading "-" is its sign, and digits grouped in thousands
// by one of `thousands_marks` throughout ("1 000 000", "1.000.000": one to three digits, then groups
// of three) are a number unless the text begins with "+", "(" or "0".
// With `bare_run`, a run of that many digits without a separator is one number to dial too
// ("13912345678"), read digit by digit where the cardinal would read an amount.
struct DigitRun {
    std::size_t fewest = 0, most = 0;  // none when `most` is 0
};
std::optional<std::string> spell_telephone(std::string_view text, std::string_view plus_word,
                                           const std::array<std::string_view, 10>& digit_words,
                                           std::string_view thousands_marks, DigitRun bare_run = {});

// The runs of digits that Chinese, Japanese and Hindi read digit by digit: a mobile number, up to
// the longest number a telephone dials (15 digits).
inline constexpr DigitRun kMobileDigits{10, 15};

// The thousands marks of the cardinal rules that group with a blank or a ".".
inline constexpr std::string_view kBlankOrPointThousands = " .";

}  // namespace lexwright::tn
