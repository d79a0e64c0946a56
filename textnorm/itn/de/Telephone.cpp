/*
 * Maps a run of digit words to digits and groups them by their count. One word that is not a
 * digit, or fewer than seven words, gives nothing.
 */
#include "textnorm/itn/de/Telephone.h"

#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::de::telephone {

static_assert(filled(DIGITS));

namespace {

bool is_foreign(std::string_view w) { return !lookup(DIGITS, w); }

}  // namespace

std::optional<std::string> parse(std::string_view token) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(token, lowered_buffer);
    // Every word is a digit.
    if (cardinal::holds_word(trim_whitespace(lowered), token, &is_foreign)) return std::nullopt;
    const auto words = split_whitespace(trim_whitespace(lowered));
    if (words.size() < 7) return std::nullopt;
    std::string digits;
    for (std::string_view w : words) {
        const auto d = lookup(DIGITS, w);
        if (!d) return std::nullopt;
        digits += *d;
    }
    const std::size_t n = digits.size();
    // Seven digits split into three and four; with an odd count the second half is the longer one.
    if (n <= 9) return digits.substr(0, n / 2) + "-" + digits.substr(n / 2);
    // An area code of four digits, then the subscriber number in two halves.
    const std::string rest = digits.substr(4);
    // At least ten digits arrive here, so the rest has six or more: 0123456789 gives "(0123)
    // 456-789".
    return "(" + digits.substr(0, 4) + ") " + rest.substr(0, rest.size() / 2) + "-" + rest.substr(rest.size() / 2);
}

}  // namespace lexwright::itn::de::telephone
