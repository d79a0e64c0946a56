#include "textnorm/tn/hi/Electronic.h"

#include "textnorm/tn/common/Addresses.h"
#include "textnorm/tn/hi/NumberWords.h"

namespace lexwright::tn::hi::electronic {

namespace {

constexpr AddressWords kWords{
    " at ", " dot ", "h t t p colon slash slash", "h t t p s colon slash slash",
    "colon", "underscore", "tilde", "dash", "slash", DIGITS, false};

}  // namespace

std::optional<std::string> parse(std::string_view text) { return spell_address(text, kWords); }

}  // namespace lexwright::tn::hi::electronic
