#include "textnorm/tn/fr/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::cardinal {

std::optional<std::string> parse(std::string_view text) {
    return read_cardinal(text, "moins", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::fr::cardinal
