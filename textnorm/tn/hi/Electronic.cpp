/*
 * Spells mail and web addresses by handing the shared address reader a set of words for this
 * language.
 */
#include "textnorm/tn/hi/Electronic.h"

#include "textnorm/tn/common/SpelledAddress.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::electronic {

namespace {

// "." and "@" are absent because kWords gives their words separately, with blanks included.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCharacters{{
    {":", "colon"},
    {"_", "underscore"},
    {"~", "tilde"},
    {"-", "dash"},
    {"/", "slash"},
}};

constexpr AddressSpelling kWords{
    kCharacters, DIGITS, " at ", " dot ", "h t t p colon slash slash", "h t t p s colon slash slash", false};

}  // namespace

std::optional<std::string> parse(std::string_view text) { return read_spelled_address(text, kWords); }

}  // namespace lexwright::tn::hi::electronic
