#include "textnorm/itn/en/Ordinal.h"

#include "textnorm/itn/en/Cardinal.h"

#include <span>

#include "textnorm/itn/en/Numbers64.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::en::ordinal {

static_assert(filled(ORDINAL_ONES) && filled(ORDINAL_TENS) && filled(ORDINAL_SCALES));

std::string_view ordinal_suffix(std::int64_t n) {
    // The remainders of a negative value are negative; their size decides the same way.
    const std::int64_t last_two = n % 100 < 0 ? -(n % 100) : n % 100;
    if (last_two == 11 || last_two == 12 || last_two == 13) return "th";
    switch (last_two % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const auto words = split_whitespace(lowered);
    if (words.empty()) return std::nullopt;
    const std::string_view last = words.back();
    bool scale = false;
    std::optional<std::int64_t> v = lookup(ORDINAL_ONES, last);
    if (!v) v = lookup(ORDINAL_TENS, last);
    if (!v && (v = lookup(ORDINAL_SCALES, last))) scale = true;
    if (!v) return std::nullopt;

    std::int64_t n = *v;
    if (words.size() > 1) {
        auto prefix = std::span(words).first(words.size() - 1);
        // "one hundred and first": the "and" after a scale word joins the ordinal word to it.
        if (!scale && prefix.size() >= 2 && prefix.back() == "and" && lookup(cardinal::SCALES, prefix[prefix.size() - 2]))
            prefix = prefix.first(prefix.size() - 1);
        const auto p = words_to_int64(join_words(prefix));
        if (!p) return std::nullopt;
        if (scale) {
            if (__builtin_mul_overflow(*v, *p, &n)) return std::nullopt;
        } else {
            const std::int64_t m = *v >= 10 ? 100 : 10;
            // "ten first" is two numbers: ten takes no unit after it.
            if (*p % m != 0 || (*v < 10 && *p % 100 == 10) || __builtin_add_overflow(*p, *v, &n)) return std::nullopt;
        }
    }
    return std::to_string(n) + std::string(ordinal_suffix(n));
}

}  // namespace lexwright::itn::en::ordinal
