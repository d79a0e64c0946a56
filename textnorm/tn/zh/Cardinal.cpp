#include "textnorm/tn/zh/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/SmallFraction.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::cardinal {

std::optional<std::string> parse(std::string_view text) {
    // A fraction names its denominator first ("3/4": a fourth's parts, three of them).
    if (const auto f = read_plain_fraction(text)) return number_to_words(f->second) + " fen zhi " + number_to_words(f->first);
    return read_cardinal(text, "fu", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::zh::cardinal
