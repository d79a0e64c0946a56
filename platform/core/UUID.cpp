/*
 * Makes, parses and prints 16-byte identifiers. The bytes are held in text order, so parsing and
 * printing both walk the array from front to back, one finding the dashes by character position
 * and the other by byte index.
 */
#include "platform/core/UUID.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace platform {

UUID::UUID() {
    if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1)
        throw std::runtime_error("The random source failed to produce a UUID");
    // The mask keeps the low four random bits: 0xB7 becomes 0x47.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        // -1 marks a pair not yet begun: '4' then 'f' gives 4 << 4 | 15 = 0x4F. Length and dash
        // checks leave 32 digits, so `out` cannot pass 16.
        if (high < 0) {
            high = v;
        } else {
            bytes[out++] = static_cast<std::uint8_t>(high << 4 | v);
            high = -1;
        }
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Dashes before these bytes land at text positions 8, 13, 18 and 23, where fromString
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[bytes_[i] >> 4];
        s += digits[bytes_[i] & 0x0F];
    }
    return s;
}

}  // namespace platform
