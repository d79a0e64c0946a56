/*
 * Turns an e-mail or web address into spoken words. spell_address decides whether the text is an
 * address and cuts off a scheme or splits at the "@"; the remaining parts are cut at full stops
 * and read character by character. Every word comes from the caller's AddressWords, and no state
 * is kept between calls.
 */
#include "textnorm/tn/common/Addresses.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"

namespace lexwright::tn {

namespace {

bool has_whitespace(std::string_view text) {
    // next_code_point moves pos on, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < text.size();)
        if (is_unicode_whitespace(next_code_point(text, pos))) return true;
    return false;
}

std::string_view char_name(char c, const AddressWords& words) {
    switch (c) {
        case ':': return words.colon;
        case '_': return words.underscore;
        case '~': return words.tilde;
        case '-': return words.dash;
        case '/': return words.slash;
        default: return is_ascii_digit(c) ? words.digits[static_cast<std::size_t>(c - '0')] : "";
    }
}

void append_chars(std::string& out, std::string_view piece, const AddressWords& words) {
    bool first = true;
    for (char c : piece) {
        // Setting bit 0x20 makes an ASCII capital small, 'A' (0x41) becoming 'a' (0x61). The
        // result is used for letters only.
        const char letter[] = {static_cast<char>(c | 0x20), '\0'};
        const std::string_view reading = is_ascii_letter(c) ? std::string_view(letter, 1) : char_name(c, words);
        // Skipping before the blank is written keeps dropped characters from leaving double
        // blanks: "a+b" gives "a b".
        if (reading.empty()) continue;
        if (!first) out += ' ';
        out += reading;
        first = false;
    }
}

std::string after_scheme(std::string_view scheme, std::string_view rest, const AddressWords& words) {
    std::string out(scheme);
    if (!rest.empty()) out.append(" ").append(spell_address_dotted(rest, words));
    return out;
}

}  // namespace

std::string spell_address_chars(std::string_view piece, const AddressWords& words) {
    std::string out;
    append_chars(out, piece, words);
    return out;
}

std::string spell_address_dotted(std::string_view text, const AddressWords& words) {
    std::string out;
    out.reserve(text.size() * 5);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // Without another stop, npos as the length takes the rest. "a..b" has an empty middle
        // piece and so gets the dot word twice in a row.
        append_chars(out, text.substr(start, dot == std::string_view::npos ? dot : dot - start), words);
        if (dot == std::string_view::npos) return out;
        out += words.dot;
        start = dot + 1;
    }
}

std::optional<std::string> spell_address(std::string_view text, const AddressWords& words) {
    const std::string_view token = trim_whitespace(text);
    // An address is one word: with a blank inside, the words around it would be lost; so would
    // the words written without blanks around it in Japanese or Chinese.
    if (token.empty() || has_whitespace(token)) return std::nullopt;
    if (words.ascii_only && std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    if (const std::size_t at = token.find('@'); at != std::string_view::npos) {
        const std::string_view local = token.substr(0, at), domain = token.substr(at + 1);
        // The search found the first "@", so a second one can only be in the domain.
        if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
        std::string out = spell_address_dotted(local, words);
        return out.append(words.at).append(spell_address_dotted(domain, words));
    }
    const std::string lower = ascii_lower(token.substr(0, std::min<std::size_t>(token.size(), 8)));
    if (lower.starts_with("https://")) return after_scheme(words.https, token.substr(8), words);
    if (lower.starts_with("http://")) return after_scheme(words.http, token.substr(7), words);
    if (lower.starts_with("www.")) return spell_address_dotted(token, words);
    return std::nullopt;
}

}  // namespace lexwright::tn
