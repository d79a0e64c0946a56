#include "textnorm/tn/zh/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::cardinal {

std::optional<std::string> parse(std::string_view text) {
    return read_cardinal(text, "fu", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::zh::cardinal
