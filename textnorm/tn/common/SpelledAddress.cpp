#include "textnorm/tn/common/SpelledAddress.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"

namespace lexwright::tn {

namespace {

bool holds_whitespace(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (is_unicode_whitespace(next_code_point(text, pos))) return true;
    return false;
}

std::string_view character_words(char c, const AddressSpelling& words) {
    if (is_ascii_digit(c)) return words.digits[static_cast<std::size_t>(c - '0')];
    for (const auto& [character, spoken] : words.characters)
        if (character.size() == 1 && character[0] == c) return spoken;
    return {};
}

// Byte by byte: every byte of a character beyond ASCII is 0x80 or more and has no words.
void append_piece(std::string& out, std::string_view piece, const AddressSpelling& words) {
    bool first = true;
    for (const char c : piece) {
        const char letter[] = {static_cast<char>(c | 0x20), '\0'};
        const std::string_view spoken = is_ascii_letter(c) ? std::string_view(letter, 1) : character_words(c, words);
        if (spoken.empty()) continue;
        if (!first) out += ' ';
        out += spoken;
        first = false;
    }
}

// Room for the longest words any character can have, with the blank before them, and a scheme:
// an address is written into one buffer without growing it.
std::size_t room_for(std::string_view text, const AddressSpelling& words) {
    std::size_t longest = std::max(words.at.size(), words.dot.size());
    for (const auto& entry : words.characters) longest = std::max(longest, entry.second.size() + 1);
    for (std::string_view digit : words.digits) longest = std::max(longest, digit.size() + 1);
    return text.size() * longest + std::max(words.http.size(), words.https.size()) + 1;
}

void append_address(std::string& out, std::string_view text, const AddressSpelling& words) {
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        append_piece(out, text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start), words);
        if (dot == std::string_view::npos) return;
        out += words.dot;
        start = dot + 1;
    }
}

}  // namespace

std::string spell_piece(std::string_view piece, const AddressSpelling& words) {
    std::string out;
    append_piece(out, piece, words);
    return out;
}

std::string spell_address(std::string_view text, const AddressSpelling& words) {
    std::string out;
    out.reserve(room_for(text, words));
    append_address(out, text, words);
    return out;
}

std::optional<std::string> read_spelled_address(std::string_view text, const AddressSpelling& words) {
    const std::string_view token = trim_whitespace(text);
    // An address is one word: spelling the words around it would read a sentence letter by letter.
    if (token.empty() || holds_whitespace(token)) return std::nullopt;
    // So would the words written without blanks around it in Japanese or Chinese.
    if (words.ascii_only && std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    // One buffer for the whole answer: a long address is written once, never copied or regrown.
    std::string out;
    if (const std::size_t at = token.find('@'); at != std::string_view::npos) {
        const std::string_view local = token.substr(0, at), domain = token.substr(at + 1);
        if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
        out.reserve(room_for(token, words));
        append_address(out, local, words);
        out += words.at;
        append_address(out, domain, words);
        return out;
    }
    const std::string scheme = ascii_lower(token.substr(0, 8));
    std::string_view rest = token;
    if (scheme.starts_with("https://")) {
        out = words.https;
        rest.remove_prefix(8);
    } else if (scheme.starts_with("http://")) {
        out = words.http;
        rest.remove_prefix(7);
    } else if (!scheme.starts_with("www.")) {
        return std::nullopt;
    }
    if (rest.empty()) return out;
    out.reserve(room_for(token, words));
    if (!out.empty()) out += ' ';
    append_address(out, rest, words);
    return out;
}

}  // namespace lexwright::tn
