#pragma once
// Walking the Unicode scalars of UTF-8 text.

#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vocalith {

// Calls `visit(c)` for each scalar of `text` in order, with a negative `c` for a malformed
// sequence, until it returns false; returns whether it got to the end.
template <class F>
bool forEachScalar(std::string_view text, F&& visit) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!visit(c)) return false;
    }
    return true;
}

// Whether `test` holds for every scalar of `text` (true for empty text). Malformed UTF-8 fails.
template <class F>
bool allScalars(std::string_view text, F&& test) {
    return forEachScalar(text, [&](UChar32 c) { return c >= 0 && test(c); });
}

// `text` without the scalars at either end for which `drop` holds; a malformed sequence stops the
// trim on its side.
template <class F>
std::string_view trimScalars(std::string_view text, F&& drop) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !drop(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !drop(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// The scalars of UTF-8 text; a malformed sequence reads as U+FFFD.
inline std::u32string decodeScalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    forEachScalar(text, [&](UChar32 c) {
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
        return true;
    });
    return out;
}

// Appends one scalar to UTF-8 text.
inline void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), n, 4, static_cast<UChar32>(c), error);
    (void)error;  // callers pass scalars, never surrogates
    out.append(buffer, static_cast<std::size_t>(n));
}

inline std::string utf8Of(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (const char32_t c : scalars) appendUtf8(out, c);
    return out;
}

}  // namespace vocalith
