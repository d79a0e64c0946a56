#pragma once
// Roman numerals after a monarch's or a pope's name ("Ludwig XIV", "Felipe VI") or a century's
// word ("siglo XXI"): I to XXXIX in their usual form, which keeps words such as "MIX", "DC" or a
// lone "C" out of their reach.

#include <cstdint>
#include <optional>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lexwright::tn {

inline constexpr std::uint32_t kLargestRegnal = 39;

// The numeral of 1 to kLargestRegnal as usually written ("XIV").
std::string regnal_numeral(std::uint32_t value);

// The value of a numeral of 1 to kLargestRegnal in its usual form ("XIV" 14; "XIIII", "xiv" nothing).
std::optional<std::uint32_t> regnal_value(std::string_view numeral);

// A monarch's or a pope's name as written, and whether it is a queen's (her ordinal is feminine).
struct RegnalName {
    std::string_view name;
    bool feminine = false;
};

// The entry whose name `name` is, or nullptr.
template <std::size_t N>
const RegnalName* find_regnal_name(const std::array<RegnalName, N>& names, std::string_view name) {
    for (const auto& n : names) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

}  // namespace lexwright::tn
