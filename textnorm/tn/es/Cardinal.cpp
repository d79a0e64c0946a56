#include "textnorm/tn/es/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::cardinal {

std::optional<std::string> parse(std::string_view text) {
    if (auto fraction = small_fraction_words(text, FRACTION_ONE, [](std::int64_t n) { return number_to_words(n); },
                                             FRACTION_DENOMINATORS)) {
        return fraction;
    }
    return read_cardinal(text, "menos", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::es::cardinal
