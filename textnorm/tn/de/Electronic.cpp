#include "textnorm/tn/de/Electronic.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/tn/de/Telephone.h"

namespace lexwright::tn::de::electronic {

namespace {

constexpr std::string_view kHttps = "h t t p s doppelpunkt schraegstrich schraegstrich";
constexpr std::string_view kHttp = "h t t p doppelpunkt schraegstrich schraegstrich";

bool holds_whitespace(std::string_view text) {
    // The loop has no step of its own: next_code_point moves pos past the character it reads.
    for (std::size_t pos = 0; pos < text.size();)
        if (is_unicode_whitespace(next_code_point(text, pos))) return true;
    return false;
}

std::string after_scheme(std::string_view scheme, std::string_view rest) {
    std::string out(scheme);
    if (!rest.empty()) out.append(" ").append(spell_dotted(rest));
    return out;
}

std::string_view char_name(char c) {
    switch (c) {
        case '-': return "bindestrich";
        case '/': return "schraegstrich";
        case ':': return "doppelpunkt";
        case '_': return "unterstrich";
        case '~': return "tilde";
        // An empty name tells append_chars to skip the character.
        default: return is_ascii_digit(c) ? telephone::DIGITS[static_cast<std::size_t>(c - '0')] : "";
    }
}

// Appends the readings of the piece's characters, one blank between two of them.
void append_chars(std::string& out, std::string_view piece) {
    bool first = true;
    for (char c : piece) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, "A" (0x41) into "a"
        // (0x61). The result is used for letters alone, and the view of this local array must be
        // appended before the iteration ends.
        const char letter[] = {static_cast<char>(c | 0x20), '\0'};
        const std::string_view reading = is_ascii_letter(c) ? std::string_view(letter, 1) : char_name(c);
        // Skipping before the blank is written keeps a dropped character from leaving two blanks:
        // "a+b" gives "a b".
        if (reading.empty()) continue;
        if (!first) out += ' ';
        out += reading;
        first = false;
    }
}

}  // namespace

std::string spell_chars_de(std::string_view piece) {
    std::string out;
    append_chars(out, piece);
    return out;
}

std::string spell_dotted(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 5);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // After the last dot, find returns npos and the count becomes huge; substr cuts it at the
        // end of the text. "ab.c" gives "a b punkt c".
        append_chars(out, text.substr(start, dot - start));
        if (dot == std::string_view::npos) return out;
        out += " punkt ";
        start = dot + 1;
    }
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    // An address is one word: with a blank inside, the words around it would be lost.
    if (token.empty() || holds_whitespace(token)) return std::nullopt;
    if (const std::size_t at = token.find('@'); at != std::string_view::npos) {
        const std::string_view local = token.substr(0, at), domain = token.substr(at + 1);
        // A second "@" makes no address: it would be passed over unspoken.
        if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
        return spell_dotted(local) + " at " + spell_dotted(domain);
    }
    const std::string lower = ascii_lower(token);
    if (lower.starts_with("https://")) return after_scheme(kHttps, token.substr(8));
    if (lower.starts_with("http://")) return after_scheme(kHttp, token.substr(7));
    if (lower.starts_with("www.")) return spell_dotted(token);
    return std::nullopt;
}

}  // namespace lexwright::tn::de::electronic
