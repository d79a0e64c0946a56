#include "textnorm/itn/common/LowerCased.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"

namespace lexwright::itn {

LowerCased::LowerCased(std::string_view source) : source_(source) {
    if (const SharedSpan* span = SharedSpan::current(); span && span->ascii()) {
        if (const auto lowered = span->lowered(source)) {
            text_ = *lowered;
            return;
        }
    }
    // ASCII text is lowered in the same pass that finds it is ASCII.
    lower_.resize(source.size());
    text_ = lower_;
    std::size_t ascii = 0;
    for (; ascii < source.size() && static_cast<unsigned char>(source[ascii]) < 0x80; ++ascii) {
        const char c = source[ascii];
        lower_[ascii] = is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (ascii == source.size()) return;
    lower_.clear();
    for (std::size_t pos = 0; pos < source.size();) {
        const std::size_t start = pos;
        (void)next_code_point(source, pos);
        starts_.emplace_back(lower_.size(), start);
        lower_ += to_lower_latin(source.substr(start, pos - start));
    }
    starts_.emplace_back(lower_.size(), source.size());
    text_ = lower_;
}

std::optional<std::size_t> LowerCased::source_offset(std::size_t lower_offset) const {
    if (starts_.empty()) {
        if (lower_offset > text_.size()) return std::nullopt;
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

bool is_word_boundary(char32_t c) { return is_unicode_whitespace(c) || u_ispunct(static_cast<UChar32>(c)); }

namespace {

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
    for (std::size_t at = text_.find(phrase); at != std::string::npos; at = text_.find(phrase, at + 1)) {
        const std::size_t end = at + phrase.size();
        if (whole_words && !(boundary_before(text_, at) && boundary_after(text_, end))) continue;
        if (const auto range = source_range(at, end)) return range;
    }
    return std::nullopt;
}

namespace {

// What lower-casing does to a text: nothing, changes only ASCII and Latin-1 capitals, or needs ICU
// (other scripts, invalid bytes).
enum class LatinCase { kLower, kLatin, kOther };

// The capitals U+00C0 to U+00DE but for the sign U+00D7, as the second byte after C3; each
// lower-cases to the letter 0x20 above. Every other character up to U+00FF stays.
bool is_latin1_capital(unsigned char second) { return second >= 0x80 && second <= 0x9E && second != 0x97; }

LatinCase latin_case(std::string_view text) {
    LatinCase found = LatinCase::kLower;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (is_ascii_upper(text[i])) found = LatinCase::kLatin;
            continue;
        }
        // U+0080 to U+00FF: C2 or C3 and a continuation byte.
        if ((c != 0xC2 && c != 0xC3) || i + 1 == text.size()) return LatinCase::kOther;
        const auto second = static_cast<unsigned char>(text[++i]);
        if ((second & 0xC0) != 0x80) return LatinCase::kOther;
        if (c == 0xC3 && is_latin1_capital(second)) found = LatinCase::kLatin;
    }
    return found;
}

}  // namespace

std::string to_lower_latin(std::string_view text) {
    // to_lower itself lower-cases ASCII and Latin-1 text without ICU.
    return to_lower(text);
}

std::string_view lower_latin_view(std::string_view text, std::string& buffer) {
    if (const SharedSpan* span = SharedSpan::current()) {
        if (const auto lowered = span->lowered(text)) return *lowered;
    }
    if (latin_case(text) == LatinCase::kLower) return text;
    buffer = to_lower_latin(text);
    return buffer;
}

bool is_capital_letter(char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; }

}  // namespace lexwright::itn
