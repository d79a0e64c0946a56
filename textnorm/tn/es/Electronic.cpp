/*
 * Spells web and mail addresses in Spanish by handing the shared address reader a table of Spanish
 * words.
 */
#include "textnorm/tn/es/Electronic.h"

#include <span>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/SpelledAddress.h"
#include "textnorm/tn/es/NumberWords.h"

namespace lexwright::tn::es::electronic {

static_assert(filled(CHARACTER_WORDS));

namespace {

// ONES runs to 29, but an address is spelled by single digits, so only "cero" to "nueve" are
// passed.
constexpr AddressSpelling kSpanish{
    CHARACTER_WORDS,
    std::span<const std::string_view>(ONES).first<10>(),
    " arroba ",
    " punto ",
    "h t t p dos puntos barra barra",
    "h t t p s dos puntos barra barra",
};

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_spelled_address(text, kSpanish); }

}  // namespace lexwright::tn::es::electronic
