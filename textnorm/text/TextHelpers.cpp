/*
 * Finds white space in UTF-8 text and builds trimming, splitting and word-by-word reading on it,
 * next to lower-casing and small ASCII tests. Trimming and splitting return views into the
 * caller's text and copy nothing. Splitting and lower-casing first ask the thread's open
 * SharedSpan and do the work themselves only when it has no answer. SharedSpan in turn fills
 * itself through latin1_lower_in_place and split_whitespace_into, so those two must keep working
 * while a span is open but not yet shared.
 */
#include "textnorm/text/TextHelpers.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/unicode/Utf8.h"

namespace lexwright {

namespace {

// Byte length of the white-space character that starts the text, or 0. Every White_Space
// character is at most three bytes long, so the check is a few byte compares.
std::size_t whitespace_at_start(std::string_view t) {
    if (t.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (b(0) < 0x80) return (b(0) >= 0x09 && b(0) <= 0x0D) || b(0) == 0x20 ? 1 : 0;
    if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (t.size() >= 3) {
        std::size_t pos = 0;
        const char32_t c = next_code_point(t.substr(0, 3), pos);
        // Requiring all three bytes to be consumed rejects a shorter character that happens to
        // stand first.
        if (pos == 3 && is_unicode_whitespace(c)) return 3;
    }
    return 0;
}

// Whether a byte beyond ASCII may begin a white-space character. Any other such byte is one byte of
// a word, read with no decoding: continuation bytes lead nothing.
bool may_lead_whitespace(unsigned char byte) { return byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3); }

// Byte length of the white-space character that ends the text, or 0. A lead byte never occurs
// inside a sequence, so a well-formed sequence at the end is the last character.
std::size_t whitespace_at_end(std::string_view t) {
    const std::size_t n = t.size();
    if (n == 0) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (b(n - 1) < 0x80) return is_unicode_whitespace(b(n - 1)) ? 1 : 0;
    if (n >= 2 && b(n - 2) == 0xC2 && (b(n - 1) == 0x85 || b(n - 1) == 0xA0)) return 2;
    if (n >= 3) {
        std::size_t pos = 0;
        const char32_t c = next_code_point(t.substr(n - 3), pos);
        // The last three bytes may begin with another character, as in "x" before a two-byte
        // letter; decoding then stops short of 3 and nothing is reported.
        if (pos == 3 && is_unicode_whitespace(c)) return 3;
    }
    return 0;
}

std::string encode_utf8(char32_t c) {
    std::string out;
    unicode::append_utf8(out, c);
    return out;
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
    // may_lead_whitespace must agree with this list: C2 leads U+0085 and U+00A0, E1 leads U+1680,
    // E2 the U+20xx group and E3 U+3000. A new entry with another lead byte would be missed by the
    // splitters. The zero-width space U+200B is not in the list and stays part of a word.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_start_whitespace(std::string_view text) {
    while (std::size_t n = whitespace_at_start(text)) text.remove_prefix(n);
    return text;
}

std::string_view trim_end_whitespace(std::string_view text) {
    while (std::size_t n = whitespace_at_end(text)) text.remove_suffix(n);
    return text;
}

std::string_view trim_whitespace(std::string_view text) {
    return trim_end_whitespace(trim_start_whitespace(text));
}

std::string_view trim_end_sentence_punctuation(std::string_view text) {
    while (!text.empty()) {
        const char c = text.back();
        if (c != '.' && c != ',' && c != '!' && c != '?') break;
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trim_end_char(std::string_view text, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form, so no text can end in one.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return text;
    if (c < 0x80) {
        while (!text.empty() && text.back() == static_cast<char>(c)) text.remove_suffix(1);
        return text;
    }
    // The whole encoded sequence is compared and removed at once, so no character is left half
    // cut.
    const std::string encoded = encode_utf8(c);
    while (text.ends_with(encoded)) text.remove_suffix(encoded.size());
    return text;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    if (!text.empty()) words.reserve(8);  // most texts the rules read are a few words: one allocation
    split_whitespace_into(text, words);
    return words;
}

void split_whitespace_into(std::string_view text, std::vector<std::string_view>& words) {
    // split_into appends either all the words or none, so falling through after a false cannot add
    // a word twice. Words already in the list are kept.
    if (const SharedSpan* span = SharedSpan::current(); span && span->split_into(text, words)) return;
    std::size_t start = 0, pos = 0;
    bool inWord = false;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        bool space = false;
        if (byte < 0x80) {
            ++pos;
            space = byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
        } else if (!may_lead_whitespace(byte)) {
            // Such a byte belongs to a word whatever character it is part of, so multi-byte
            // letters pass one byte at a time without being decoded.
            ++pos;
        } else {
            space = is_unicode_whitespace(next_code_point(text, pos));
        }
        if (space) {
            // `here` is the offset before the white space, so the word ends there however many
            // bytes the space takes: in " ab c" the word from 1 to 3 is "ab".
            if (inWord) words.push_back(text.substr(start, here - start));
            inWord = false;
        } else if (!inWord) {
            start = here;
            inWord = true;
        }
    }
    // No white space follows a word that runs to the end of the text, so it is added here.
    if (inWord) words.push_back(text.substr(start));
}

// Call it again with the same `pos` to walk the text: "ab  cd" gives "ab" with pos 2, "cd" with
// pos 6, then an empty view, which marks the end.
std::string_view next_word(std::string_view text, std::size_t& pos) {
    // An ASCII byte is white space or not by itself; only a byte beyond ASCII needs the decoder.
    // The walk keeps its place in a local: a store through `pos` would be redone at every byte.
    const auto ascii_blank = [](unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); };
    std::size_t at = pos;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t n = byte < 0x80                 ? (ascii_blank(byte) ? 1 : 0)
                              : may_lead_whitespace(byte) ? whitespace_at_start(text.substr(at))
                                                          : 0;
        if (n == 0) break;
        at += n;
    }
    const std::size_t start = at;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (ascii_blank(byte)) break;
            ++at;
        } else if (!may_lead_whitespace(byte)) {
            ++at;
        } else {
            // Tested before the character is consumed, so a white-space character of several bytes
            // stays out of the word and is skipped by the next call.
            if (whitespace_at_start(text.substr(at)) != 0) break;
            (void)next_code_point(text, at);
        }
    }
    pos = at;
    return text.substr(start, at - start);
}

// On false the characters before the one that failed may already be lower-cased, so the caller
// must discard the string.
bool latin1_lower_in_place(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (is_ascii_upper(text[i])) text[i] = static_cast<char>(c - 'A' + 'a');
            continue;
        }
        // In UTF-8 only the lead bytes C2 and C3 encode U+0080 to U+00FF; anything else, or a lead
        // byte with nothing after it, is refused.
        if ((c != 0xC2 && c != 0xC3) || i + 1 == text.size()) return false;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next < 0x80 || next > 0xBF) return false;
        // C3 80 to C3 9E are the capitals U+00C0 to U+00DE, each 0x20 below its small letter,
        // except 0x97, the multiplication sign. Both forms take two bytes, which keeps the offsets
        // SharedSpan relies on.
        if (c == 0xC3 && next <= 0x9E && next != 0x97) text[i + 1] = static_cast<char>(next + 0x20);
        ++i;
    }
    return true;
}

std::string to_lower(std::string_view text) {
    if (const SharedSpan* span = SharedSpan::current()) {
        if (const auto lowered = span->lowered(text)) return std::string(*lowered);
    }
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lower(text);
    // Works on a copy, so when it fails the half-changed string is dropped and ICU starts from the
    // untouched text.
    if (std::string lowered(text); latin1_lower_in_place(lowered)) return lowered;
    std::string out;
    // The root locale keeps the result independent of the machine's settings, such as the Turkish
    // rule for "I". The result can differ in length from the input.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string ascii_lower(std::string_view text) {
    if (const SharedSpan* span = SharedSpan::current()) {
        if (const auto lowered = span->ascii_lowered(text)) return std::string(*lowered);
    }
    std::string out(text);
    for (char& c : out)
        if (is_ascii_upper(c)) c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (is_ascii_lower(c)) c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An empty text is refused explicitly, because all_of is true for an empty range.
bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

bool is_ascii_letters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_letter);
}

// `from` must not be empty, since the search advances by its length. Inserted text is not searched
// again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text, start, at - start);
        out += to;
    }
    out.append(text, start);
    return out;
}

void append_word(std::string& out, std::string_view word) {
    // The space goes in front of each word but the first, so the finished text needs no trimming
    // for a trailing separator.
    if (!out.empty()) out += ' ';
    out += word;
}

}  // namespace lexwright
