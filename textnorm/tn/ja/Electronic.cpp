#include "textnorm/tn/ja/Electronic.h"

#include "textnorm/tn/common/Addresses.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::electronic {

namespace {

constexpr AddressWords kWords{
    " atto ", " dotto ", "h t t p koron surasshu surasshu", "h t t p s koron surasshu surasshu",
    "koron", "anda baa", "chiruda", "haifen", "surasshu", DIGITS_JA, true};

}  // namespace

std::string spell_dotted(std::string_view text) { return spell_address_dotted(text, kWords); }

std::optional<std::string> parse(std::string_view text) { return spell_address(text, kWords); }

}  // namespace lexwright::tn::ja::electronic
