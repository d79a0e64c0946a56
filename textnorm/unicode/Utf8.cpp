#include "textnorm/unicode/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace lexwright::unicode {

namespace {

// Decodes the scalar at byte i (advancing i); a negative value marks an invalid sequence.
UChar32 next_scalar(std::string_view text, std::int32_t& i) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    UChar32 c;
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

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::vector<Scalar> decode_with_offsets(std::string_view text) {
    std::vector<Scalar> out;
    out.reserve(text.size());
    std::int32_t i = 0;
    while (static_cast<std::size_t>(i) < text.size()) {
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
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
    out.reserve(bytes.size() + 8);
    for (char32_t c : decode(bytes)) append_utf8(out, c);
    return out;
}

std::string_view trim(std::string_view text) {
    const auto scalars = decode_with_offsets(text);
    std::size_t first = 0;
    while (first < scalars.size() && is_white_space(scalars[first].value)) ++first;
    if (first == scalars.size()) return {};
    std::size_t last = scalars.size();
    while (is_white_space(scalars[last - 1].value)) --last;
    const std::size_t begin = scalars[first].offset;
    const std::size_t end = last == scalars.size() ? text.size() : scalars[last].offset;
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (const auto& s : decode_with_offsets(text)) {
        if (is_white_space(s.value)) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, s.offset - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = s.offset;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::string to_lower(std::string_view text) {
    // UTF-8 to UTF-16, lower-case, and back; lower-casing may change the length.
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t units = 0;
    u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), units, nullptr, text.data(), static_cast<std::int32_t>(text.size()),
                         0xFFFD, nullptr, &status);
    std::u16string lower(wide.size() + 16, u'\0');
    for (;;) {
        status = U_ZERO_ERROR;
        const auto n = u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(),
                                    static_cast<std::int32_t>(wide.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<std::size_t>(n));
            continue;
        }
        lower.resize(static_cast<std::size_t>(n));
        break;
    }
    std::string out;
    std::int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, lower.data(), static_cast<std::int32_t>(lower.size()), &status);
    out.resize(static_cast<std::size_t>(bytes));
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes, nullptr, lower.data(), static_cast<std::int32_t>(lower.size()), &status);
    return out;
}

}  // namespace lexwright::unicode
