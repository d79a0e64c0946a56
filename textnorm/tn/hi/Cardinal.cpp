#include "textnorm/tn/hi/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::cardinal {

std::optional<std::string> parse(std::string_view text) {
    return read_cardinal(text, "rhin", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::hi::cardinal
