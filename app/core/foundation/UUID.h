#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace ostrel {

// A 128-bit identifier. A default-constructed UUID is a fresh random (version 4) one.
class UUID {
public:
    UUID();
    explicit constexpr UUID(const std::array<std::uint8_t, 16>& bytes) noexcept : bytes_(bytes) {}

    // Parses the canonical 36-character hyphenated form, hexadecimal digits in either case.
    static std::optional<UUID> fromString(std::string_view text) noexcept;
    // The canonical form with upper-case hexadecimal digits.
    std::string uuidString() const;

    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }
    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
    friend std::ostream& operator<<(std::ostream& os, const UUID& id) { return os << id.uuidString(); }

private:
    std::array<std::uint8_t, 16> bytes_;
};

}  // namespace ostrel

template <>
struct std::hash<ostrel::UUID> {
    std::size_t operator()(const ostrel::UUID& id) const noexcept {
        std::size_t h = 0;
        for (auto b : id.bytes()) h = h * 131 + b;
        return h;
    }
};
