#pragma once
// The Mandarin money pass: an amount spoken before a currency word becomes the currency's symbol
// and the amount in digits (五十美元 gives US$50, 三点五元 gives ¥3.5). Everything else is copied as
// it stands.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::zh::money {

// Currency words and their symbols, one pass each in this order: the words that end in "元" come
// before "元" itself.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ZH_CURRENCIES{{
    {"印度卢布", "₹"},
    {"美元", "US$"},
    {"欧元", "€"},
    {"英镑", "£"},
    {"韩元", "₩"},
    {"日元", "JPY¥"},
    {"元", "¥"},
}};

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::money
