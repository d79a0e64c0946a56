/*
 * Validates, decodes, encodes and repairs UTF-8 with ICU's macros. Both decoders and the validity
 * check step through the text with one shared helper, and repair decodes the bytes and encodes the
 * result again, so U+FFFD comes in at the decoding step.
 */
#include "textnorm/unicode/Utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace lexwright::unicode {

namespace {

// Decodes the scalar at byte i (advancing i); a negative value marks an invalid sequence.
UChar32 next_scalar(std::string_view text, std::int32_t& i) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    UChar32 c;
    // U8_NEXT moves i forward even on an invalid sequence, which is what ends the callers' loops.
    // It needs i to be below the length, as their loop conditions ensure.
    U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::int32_t i = 0;
    while (static_cast<std::size_t>(i) < text.size()) {
        if (next_scalar(text, i) < 0) return false;
    }
    return true;
}

std::vector<Scalar> decode_with_offsets(std::string_view text) {
    std::vector<Scalar> out;
    out.reserve(text.size());
    std::int32_t i = 0;
    while (static_cast<std::size_t>(i) < text.size()) {
        // Taken before next_scalar moves i on to the next sequence.
        const auto offset = static_cast<std::size_t>(i);
        const UChar32 c = next_scalar(text, i);
        out.push_back({c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), offset});
    }
    return out;
}

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::int32_t i = 0;
    while (static_cast<std::size_t>(i) < text.size()) {
        const UChar32 c = next_scalar(text, i);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    // This macro does not check its input, so c must be a valid code point.
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

std::string encode(const std::u32string& scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) append_utf8(out, c);
    return out;
}

std::string repair_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // U+FFFD takes three bytes and may replace a single one, so the result can outgrow the input.
    out.reserve(bytes.size() + 8);
    for (char32_t c : decode(bytes)) append_utf8(out, c);
    return out;
}

}  // namespace lexwright::unicode
