/*
 * Reads a written whole number by giving the shared cardinal reader the Japanese minus word and
 * number words.
 */
#include "textnorm/tn/ja/Cardinal.h"

#include "textnorm/tn/common/NumberReader.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::cardinal {

std::optional<std::string> parse(std::string_view text) {
    return read_cardinal(text, "mainasu", [](std::int64_t n) { return number_to_words(n); });
}

}  // namespace lexwright::tn::ja::cardinal
