#pragma once
// Walking the Unicode scalars of UTF-8 text.

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace vocalith {

// Whether `test` holds for every scalar of `text` (true for empty text). Malformed UTF-8 fails.
template <class F>
bool allScalars(std::string_view text, F&& test) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0 || !test(c)) return false;
    }
    return true;
}

}  // namespace vocalith
