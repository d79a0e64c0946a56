/*
 * Reads the last word as the denominator and all words before it as one whole numerator, then
 * writes both unreduced, so "two quarters" gives "2/4".
 */
#include "textnorm/itn/en/Fraction.h"

#include <span>

#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::fraction {

static_assert(filled(HALVES_AND_QUARTERS) && filled(ORDINAL_DENOMINATORS) && filled(PLURAL_ONLY_DENOMINATORS));

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const auto words = split_whitespace(lowered);
    // A lone "half" has no numerator and is refused.
    if (words.size() < 2) return std::nullopt;
    std::string_view last = words.back();
    std::optional<std::int64_t> denominator = lookup(HALVES_AND_QUARTERS, last);
    bool plural = last == "halves" || last == "quarters";
    if (!denominator) {
        plural = last.ends_with('s');
        if (plural) last.remove_suffix(1);
        denominator = lookup(ORDINAL_DENOMINATORS, last);
        // "hundredths" loses its "s" and gives 100 here; a singular "hundredth" is refused.
        if (!denominator && plural) denominator = lookup(PLURAL_ONLY_DENOMINATORS, last);
        if (!denominator) return std::nullopt;
    }
    const auto numerator = words_to_int64(join_words(std::span(words).first(words.size() - 1)));
    // A numerator above one needs a plural: "two third" is refused, yet "one thirds" passes as
    // "1/3".
    if (!numerator || *numerator < 1 || (*numerator > 1 && !plural)) return std::nullopt;
    return std::to_string(*numerator) + "/" + std::to_string(*denominator);
}

}  // namespace lexwright::itn::en::fraction
