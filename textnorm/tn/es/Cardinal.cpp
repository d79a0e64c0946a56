#include "textnorm/tn/es/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::cardinal {

std::optional<std::string> parse(std::string_view text) {
    return read_cardinal(text, "menos", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::es::cardinal
