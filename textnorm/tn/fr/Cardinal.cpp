#include "textnorm/tn/fr/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::cardinal {

std::optional<std::string> parse(std::string_view text) {
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    return read_cardinal(text, "moins", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::fr::cardinal
