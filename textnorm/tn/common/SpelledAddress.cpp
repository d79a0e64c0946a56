#include "textnorm/tn/common/SpelledAddress.h"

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

void append_piece(std::string& out, std::string_view piece, const AddressSpelling& words) {
    bool first = true;
    for (std::size_t pos = 0; pos < piece.size();) {
        const char c = piece[pos];
        const char letter[] = {static_cast<char>(c | 0x20), '\0'};
        const std::string_view spoken = is_ascii_letter(c) ? std::string_view(letter, 1) : character_words(c, words);
        // Whole characters: a byte inside a longer one is never read as a table character.
        next_code_point(piece, pos);
        if (spoken.empty()) continue;
        if (!first) out += ' ';
        out += spoken;
        first = false;
    }
}

std::string after_scheme(std::string_view scheme, std::string_view rest, const AddressSpelling& words) {
    std::string out(scheme);
    if (!rest.empty()) out.append(" ").append(spell_address(rest, words));
    return out;
}

}  // namespace

std::string spell_piece(std::string_view piece, const AddressSpelling& words) {
    std::string out;
    append_piece(out, piece, words);
    return out;
}

std::string spell_address(std::string_view text, const AddressSpelling& words) {
    std::string out;
    out.reserve(text.size() * 4);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        append_piece(out, text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start), words);
        if (dot == std::string_view::npos) return out;
        out += words.dot;
        start = dot + 1;
    }
}

std::optional<std::string> read_spelled_address(std::string_view text, const AddressSpelling& words) {
    const std::string_view token = trim_whitespace(text);
    // An address is one word: spelling the words around it would read a sentence letter by letter.
    if (token.empty() || holds_whitespace(token)) return std::nullopt;
    if (const std::size_t at = token.find('@'); at != std::string_view::npos) {
        const std::string_view local = token.substr(0, at), domain = token.substr(at + 1);
        if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
        return spell_address(local, words).append(words.at).append(spell_address(domain, words));
    }
    const std::string scheme = ascii_lower(token.substr(0, 8));
    if (scheme.starts_with("https://")) return after_scheme(words.https, token.substr(8), words);
    if (scheme.starts_with("http://")) return after_scheme(words.http, token.substr(7), words);
    if (scheme.starts_with("www.")) return spell_address(token, words);
    return std::nullopt;
}

}  // namespace lexwright::tn
