#pragma once
// Strict UTF-8 for Lexwright's plain functions and grammar path: validation, decoding with byte
// offsets, repair of invalid sequences (trimming, splitting and case live in textnorm/text).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::unicode {

bool is_valid_utf8(std::string_view text);

// The scalars of valid UTF-8 text; an invalid sequence decodes as U+FFFD.
std::vector<char32_t> decode(std::string_view text);

// The scalars of valid UTF-8 text with the byte offset at which each begins.
struct Scalar {
    char32_t value;
    std::size_t offset;
};
std::vector<Scalar> decode_with_offsets(std::string_view text);

void append_utf8(std::string& out, char32_t c);
std::string encode(const std::u32string& scalars);

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);

}  // namespace lexwright::unicode
