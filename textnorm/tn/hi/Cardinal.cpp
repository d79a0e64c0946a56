#include "textnorm/tn/hi/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/common/SmallFraction.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::cardinal {

std::optional<std::string> parse(std::string_view text) {
    // "1/2" is a half; other fractions are the numerator "bata" the denominator.
    if (const auto f = read_plain_fraction(text)) {
        if (*f == std::pair{1, 2}) return "aadha";
        return number_to_words(f->first) + " bata " + number_to_words(f->second);
    }
    return read_cardinal(text, "rhin", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::hi::cardinal
