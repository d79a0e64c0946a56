#pragma once
// Spanish spoken telephone numbers, grouped: "cinco cinco cinco uno dos tres cuatro" gives
// "555-1234"; digits in pairs ("cincuenta y cinco") or repeated ("triple cinco"), a country code
// after "más" ("+34-…") and an extension after "extensión" (" ext. 12").

#include <optional>
#include <string>
#include <string_view>

namespace lexwright::itn::es::telephone {

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::es::telephone
