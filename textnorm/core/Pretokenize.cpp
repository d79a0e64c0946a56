#include "textnorm/core/Pretokenize.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright {

namespace {

constexpr std::string_view kNone = "";
constexpr std::string_view kBlank = " ";

bool is_edge_mark(char32_t c) {
    switch (c) {
    case U'!': case U'"': case U'(': case U')': case U',': case U'.': case U':':
    case U';': case U'?': case U'[': case U']': case U'`': case U'{': case U'}':
        return true;
    default:
        return false;
    }
}

bool is_inner_split_mark(char32_t c) {
    switch (c) {
    case U'!': case U'\'': case U'(': case U')': case U'?': case U'[': case U']':
    case U'{': case U'}': case U'\u00A7': case U'\u2013':
        return true;
    default:
        return false;
    }
}

bool is_closing_mark(char32_t c) {
    switch (c) {
    case U'!': case U')': case U'?': case U']': case U'}': case U'\u2013':
        return true;
    default:
        return false;
    }
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void tokenize_word(std::string_view word, std::string_view wordPrefix, std::vector<Pretoken>& out) {
    const auto chars = unicode::decode_with_offsets(word);
    const std::size_t n = chars.size();
    const auto bytes = [&](std::size_t from, std::size_t to) {  // characters [from, to)
        const std::size_t b = chars[from].offset;
        const std::size_t e = to < n ? chars[to].offset : word.size();
        return std::string(word.substr(b, e - b));
    };
    std::string_view pending = wordPrefix;
    const auto emit = [&](std::string text) {
        out.push_back({std::move(text), pending});
        pending = kNone;
    };

    std::size_t start = 0;
    while (start < n && is_edge_mark(chars[start].value)) ++start;
    if (start == n) {
        for (std::size_t i = 0; i < n; ++i) emit(bytes(i, i + 1));
        return;
    }
    std::size_t end = n;
    while (is_edge_mark(chars[end - 1].value)) --end;

    for (std::size_t i = 0; i < start; ++i) emit(bytes(i, i + 1));
    std::size_t segment = start;
    for (std::size_t i = start; i < end; ++i) {
        if (!is_inner_split_mark(chars[i].value)) continue;
        if (i > segment) emit(bytes(segment, i));
        emit(bytes(i, i + 1));
        segment = i + 1;
    }
    if (end > segment) emit(bytes(segment, end));
    for (std::size_t i = end; i < n; ++i) emit(bytes(i, i + 1));
}

}  // namespace

bool is_edge_mark_token(std::string_view text) { return text.size() == 1 && is_edge_mark(static_cast<unsigned char>(text[0])); }

std::vector<Pretoken> pretokenize(std::string_view text) {
    std::vector<Pretoken> tokens;
    bool first = true;
    for (const auto word : split_whitespace(text)) {
        tokenize_word(word, first ? kNone : kBlank, tokens);
        first = false;
    }
    return tokens;
}

void append_with_prefix(std::string& out, std::string_view prefix, std::string_view text) {
    if (!prefix.empty()) {
        out += prefix;
    } else if (!out.empty() && !text.empty() && is_ascii_alnum(text.front())) {
        // The last character of the output, which may be more than one byte (the en dash).
        const auto tail = unicode::decode(std::string_view(out).substr(out.size() >= 4 ? out.size() - 4 : 0));
        if (!tail.empty() && is_closing_mark(tail.back())) out += ' ';
    }
    out += text;
}

}  // namespace lexwright
