#pragma once
// UTF-8 helpers of Lexwright: validation, scalar decoding, Unicode white space, case mapping.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::unicode {

bool is_valid_utf8(std::string_view text);

// Unicode White_Space property.
bool is_white_space(char32_t c);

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

// Without White_Space characters at both ends.
std::string_view trim(std::string_view text);

// Pieces between runs of White_Space characters; no empty pieces.
std::vector<std::string_view> split_words(std::string_view text);

// Full Unicode lower-case mapping of the whole string (root locale).
std::string to_lower(std::string_view text);

}  // namespace lexwright::unicode
