/*
 * Cuts text into tokens in two passes and joins tokens back. The first pass splits at white space,
 * takes the edge marks off each word and splits what is left at the inner marks; the second, for
 * Chinese and Japanese, cuts those tokens again where the script changes. Only the first piece of
 * a word carries the word's prefix, so appending prefix and text in order gives the words back
 * with single blanks. The join also adds a blank of its own after some marks, so it is no exact
 * inverse of the cut.
 */
#include "textnorm/core/Pretokenize.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright {

namespace {

// Tokens hold views of these constants, not of the input, so a prefix stays valid after the text
// is gone.
constexpr std::string_view kNone = "";
constexpr std::string_view kBlank = " ";

// The stop, comma and colon are here but not among the inner marks: "3.5." gives "3.5" and ".".
// All are ASCII, which is_edge_mark_token relies on.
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

// Read only when joining. The apostrophe stays out, or "o'clock" would come back as "o' clock".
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
    // Goes to the first token emitted, mark or not, and is then cleared.
    std::string_view pending = wordPrefix;
    const auto emit = [&](std::string text) {
        out.push_back({std::move(text), pending});
        pending = kNone;
    };

    std::size_t start = 0;
    while (start < n && is_edge_mark(chars[start].value)) ++start;
    // A word of marks alone ends here; the backward scan below needs a character that is no edge
    // mark to stop at.
    if (start == n) {
        for (std::size_t i = 0; i < n; ++i) emit(bytes(i, i + 1));
        return;
    }
    std::size_t end = n;
    while (is_edge_mark(chars[end - 1].value)) --end;

    for (std::size_t i = 0; i < start; ++i) emit(bytes(i, i + 1));
    std::size_t segment = start;
    // "(o'clock)," has start 1 and end 8 and gives "(", "o", "'", "clock", ")", ",".
    for (std::size_t i = start; i < end; ++i) {
        if (!is_inner_split_mark(chars[i].value)) continue;
        // Nothing lies before the mark when it opens the core ("'tis") or follows another one; the
        // check keeps empty tokens out.
        if (i > segment) emit(bytes(segment, i));
        emit(bytes(i, i + 1));
        segment = i + 1;
    }
    if (end > segment) emit(bytes(segment, end));
    for (std::size_t i = end; i < n; ++i) emit(bytes(i, i + 1));
}

// The marks of Chinese and Japanese text, each cut off as a token of its own.
bool is_cjk_mark(char32_t c) {
    switch (c) {
    case U'\u3001': case U'\u3002': case U'\u300C': case U'\u300D': case U'\u300E': case U'\u300F':
    case U'\u3010': case U'\u3011': case U'\u30FB': case U'\uFF01': case U'\uFF08': case U'\uFF09':
    case U'\uFF0C': case U'\uFF1A': case U'\uFF1B': case U'\uFF1F':
        return true;
    default:
        return false;
    }
}

// Han, kana, the CJK symbols and the full-width forms.
bool is_cjk_script(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

enum class CjkKind { Mark, Script, Other };

CjkKind cjk_kind(char32_t c) {
    // Marks are tested first because their code points also lie in the script ranges.
    if (is_cjk_mark(c)) return CjkKind::Mark;
    return is_cjk_script(c) ? CjkKind::Script : CjkKind::Other;
}

// The pieces of one token: runs of CJK script, runs of anything else, and each CJK mark alone. The
// characters of a CJK run next to other text stand alone, for they are the markers of what is
// written there ("15", "日", "です"; "第", "3").
void split_cjk_token(Pretoken token, std::vector<Pretoken>& out) {
    const auto chars = unicode::decode_with_offsets(token.text);
    const auto kind = [&](std::size_t i) { return cjk_kind(chars[i].value); };
    std::size_t begin = 0;
    std::string_view prefix = token.prefix;
    const auto emit = [&](std::size_t from, std::size_t to) {
        const std::size_t b = chars[from].offset;
        const std::size_t e = to < chars.size() ? chars[to].offset : token.text.size();
        out.push_back({token.text.substr(b, e - b), prefix});
        prefix = kNone;
    };
    // Each i decides on a cut before character i; the round at chars.size() flushes the last
    // piece. In "我有3个苹果" the neighbours of "3" are cut off singly: "我", "有", "3", "个", "苹果".
    for (std::size_t i = 1; i <= chars.size(); ++i) {
        const bool cut = i == chars.size() || kind(i) != kind(i - 1) || kind(i) == CjkKind::Mark ||
                         (kind(i) == CjkKind::Script &&
                          ((i >= 2 && kind(i - 2) == CjkKind::Other) || (i + 1 < chars.size() && kind(i + 1) == CjkKind::Other))) ||
                         // A hyphen right after CJK text joins two things ("1月-3月"); it signs no number.
                         (chars[i - 1].value == U'-' && i >= 2 && kind(i - 2) == CjkKind::Script);
        if (!cut) continue;
        emit(begin, i);
        begin = i;
    }
}

}  // namespace

bool is_cjk_mark_token(std::string_view text) {
    const auto chars = unicode::decode(text);
    // Characters are counted, not bytes: each of these marks takes three bytes in UTF-8.
    return chars.size() == 1 && is_cjk_mark(chars[0]);
}

std::vector<Pretoken> pretokenize_cjk(std::string_view text) {
    std::vector<Pretoken> tokens;
    for (Pretoken& token : pretokenize(text)) split_cjk_token(std::move(token), tokens);
    return tokens;
}

bool is_edge_mark_token(std::string_view text) { return text.size() == 1 && is_edge_mark(static_cast<unsigned char>(text[0])); }

std::vector<Pretoken> pretokenize(std::string_view text) {
    std::vector<Pretoken> tokens;
    bool first = true;
    for (const auto word : split_whitespace(text)) {
        // Later words get one blank whatever white space stood before them, so tabs and line
        // breaks do not survive a join.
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
        // The tail may begin in the middle of a character; only its last one counts. "a", ")", "b"
        // joins as "a) b".
        if (!tail.empty() && is_closing_mark(tail.back())) out += ' ';
    }
    out += text;
}

}  // namespace lexwright
