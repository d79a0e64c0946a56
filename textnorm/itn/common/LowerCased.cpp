#include "textnorm/itn/common/LowerCased.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"

namespace lexwright::itn {

LowerCased::LowerCased(std::string_view source) : source_(source) {
    if (std::all_of(source.begin(), source.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        lower_ = ascii_lower(source);
        return;
    }
    lower_.reserve(source.size());
    for (std::size_t pos = 0; pos < source.size();) {
        const std::size_t start = pos;
        (void)next_code_point(source, pos);
        starts_.emplace_back(lower_.size(), start);
        lower_ += to_lower_latin(source.substr(start, pos - start));
    }
    starts_.emplace_back(lower_.size(), source.size());
}

std::optional<std::size_t> LowerCased::source_offset(std::size_t lower_offset) const {
    if (starts_.empty()) {
        if (lower_offset > lower_.size()) return std::nullopt;
        return lower_offset;
    }
    const auto it = std::lower_bound(starts_.begin(), starts_.end(), lower_offset,
                                     [](const auto& entry, std::size_t offset) { return entry.first < offset; });
    if (it == starts_.end() || it->first != lower_offset) return std::nullopt;
    return it->second;
}

std::optional<std::pair<std::size_t, std::size_t>> LowerCased::source_range(std::size_t begin, std::size_t end) const {
    const auto from = source_offset(begin);
    const auto to = source_offset(end);
    if (!from || !to) return std::nullopt;
    return std::make_pair(*from, *to);
}

namespace {

bool is_word_boundary(char32_t c) { return is_unicode_whitespace(c) || u_ispunct(static_cast<UChar32>(c)); }

// The lower-cased text is valid UTF-8: ICU writes it, or it is ASCII.
bool boundary_before(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return is_word_boundary(next_code_point(text, start));
}

bool boundary_after(std::string_view text, std::size_t at) {
    return at == text.size() || is_word_boundary(next_code_point(text, at));
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> LowerCased::find(std::string_view phrase, bool whole_words) const {
    if (phrase.empty()) return std::nullopt;
    for (std::size_t at = lower_.find(phrase); at != std::string::npos; at = lower_.find(phrase, at + 1)) {
        const std::size_t end = at + phrase.size();
        if (whole_words && !(boundary_before(lower_, at) && boundary_after(lower_, end))) continue;
        if (const auto range = source_range(at, end)) return range;
    }
    return std::nullopt;
}

std::string to_lower_latin(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (is_ascii_upper(out[i])) out[i] = static_cast<char>(c - 'A' + 'a');
            continue;
        }
        // U+0080 to U+00FF: two bytes, C2 or C3 and a continuation byte. Anything else (other
        // scripts, invalid bytes) goes to ICU.
        if ((c != 0xC2 && c != 0xC3) || i + 1 == out.size()) return to_lower(text);
        const auto next = static_cast<unsigned char>(out[i + 1]);
        if ((next & 0xC0) != 0x80) return to_lower(text);
        // The capitals U+00C0 to U+00DE but for the sign U+00D7 lower-case to the letter 0x20
        // above; every other character of the block stays.
        if (c == 0xC3 && next <= 0x9E && next != 0x97) out[i + 1] = static_cast<char>(next + 0x20);
        ++i;
    }
    return out;
}

bool is_capital_letter(char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; }

}  // namespace lexwright::itn
