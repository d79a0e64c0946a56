/*
 * Supplies the French words for spelling out an address and leaves the reading itself to the
 * shared read_spelled_address.
 */
#include "textnorm/tn/fr/Electronic.h"

#include <span>

#include "textnorm/text/WordTable.h"
#include "textnorm/tn/common/SpelledAddress.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::electronic {

static_assert(filled(CHARACTER_WORDS));

namespace {

// Values are matched by position, so their order matters. The digit words are the first ten of
// UNITS_FR, where index equals digit.
constexpr AddressSpelling kFrench{
    CHARACTER_WORDS,
    std::span<const std::string_view>(UNITS_FR).first<10>(),
    " arobase ",
    " point ",
    "h t t p deux-points barre oblique barre oblique",
    "h t t p s deux-points barre oblique barre oblique",
};

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_spelled_address(text, kFrench); }

}  // namespace lexwright::tn::fr::electronic
