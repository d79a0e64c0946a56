#include "textnorm/tn/common/Regnal.h"

#include <array>

namespace lexwright::tn {

std::string regnal_numeral(std::uint32_t value) {
    static constexpr std::array<std::string_view, 10> kUnits{"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    return std::string(value / 10, 'X') + std::string(kUnits[value % 10]);
}

std::optional<std::uint32_t> regnal_value(std::string_view numeral) {
    // At most three tens and four unit letters ("XXXVIII"); anything else is refused before the search.
    if (numeral.empty() || numeral.size() > 7 || numeral.find_first_not_of("IVX") != std::string_view::npos) return std::nullopt;
    for (std::uint32_t v = 1; v <= kLargestRegnal; ++v) {
        if (regnal_numeral(v) == numeral) return v;
    }
    return std::nullopt;
}

}  // namespace lexwright::tn
