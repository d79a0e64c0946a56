#include "textnorm/tn/zh/Electronic.h"

#include "textnorm/tn/common/Addresses.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::electronic {

namespace {

constexpr AddressWords kWords{
    " at ", " dian ", "h t t p mao hao xie gang xie gang", "h t t p s mao hao xie gang xie gang",
    "mao hao", "xia hua xian", "bo lang hao", "gang", "xie gang", DIGITS_ZH, true};

}  // namespace

std::string spell_dotted(std::string_view text) { return spell_address_dotted(text, kWords); }

std::optional<std::string> parse(std::string_view text) { return spell_address(text, kWords); }

}  // namespace lexwright::tn::zh::electronic
