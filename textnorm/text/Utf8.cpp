/*
 * Decodes UTF-8 from the lead byte, then the continuation bytes, then a range check; counting
 * repeats that step.
 */
#include "textnorm/text/Utf8.h"

namespace lexwright {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 could only begin overlong ASCII, so they fall to the last branch, as stray
    // continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    if (text.size() - pos < length) {
        ++pos;
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            // Skipping only the lead lets the next call reread this byte: E2 28 A1 gives U+FFFD,
            // "(", U+FFFD.
            ++pos;
            return kReplacementCharacter;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Well-formed bytes can still fail here: ED A0 80 builds 0xD800, a surrogate.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += length;
    return value;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    // A truncated E2 82 counts as two.
    for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
    return count;
}

}  // namespace lexwright
