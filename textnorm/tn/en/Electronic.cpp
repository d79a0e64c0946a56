#include "textnorm/tn/en/Electronic.h"

#include <algorithm>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::tn::en::electronic {

static_assert(filled(PROTOCOL_UPPER) && filled(GTLD) && filled(CCTLD) && filled(BRAND) && filled(EXT_UPPER) &&
              filled(WORDS));
// A member of one letter would change the split: every member has two or more.
static_assert(std::all_of(WORDS.begin(), WORDS.end(), [](std::string_view w) { return w.size() >= 2; }));

namespace {

// "viduzadeveloper" gives "VIDUZA developer": the longest member of WORDS at each position. Each
// position asks the members whether they start there, so a long label costs time in proportion to
// its length, not to its square.
std::optional<std::string> split_into_words(std::string_view piece) {
    std::string out;
    std::size_t members = 0;
    for (std::size_t pos = 0; pos < piece.size();) {
        const std::string_view rest = piece.substr(pos);
        std::string_view member;
        for (std::string_view word : WORDS)
            if (word.size() > member.size() && word[0] == rest[0] && rest.starts_with(word)) member = word;
        if (member.empty()) return std::nullopt;
        if (contains(BRAND, member)) append_word(out, ascii_upper(member));
        else append_word(out, member);
        ++members;
        pos += member.size();
    }
    if (members < 2) return std::nullopt;
    return out;
}

// A run of ASCII letters.
std::string letters_to_words(std::string_view letters, bool fullAddress, bool lastLabel) {
    std::string p = ascii_lower(letters);
    if (fullAddress && !lastLabel) {
        if (auto split = split_into_words(p)) return *split;
    }
    if (p == "jpg") p = "jpeg";
    if (contains(PROTOCOL_UPPER, p)) return ascii_upper(p);
    if (fullAddress && contains(BRAND, p)) return ascii_upper(p);
    if (contains(CCTLD, p)) return lastLabel || fullAddress ? ascii_upper(p) : p;
    if (!lastLabel) return p;
    if (contains(GTLD, p)) return p;
    return fullAddress ? ascii_upper(p) : p;
}

std::string_view symbol_word(char c) {
    switch (c) {
        case '&': return "ampersand";
        case '+': return "plus";
        case '-': return "dash";
        case '_': return "underscore";
        case '~': return "tilde";
        default: return {};
    }
}

}  // namespace

std::string label_to_words(std::string_view label, bool fullAddress, bool lastLabel) {
    if (label.empty()) return {};
    if (is_ascii_letters(label)) return letters_to_words(label, fullAddress, lastLabel);
    std::string out;
    std::size_t pos = 0;
    while (pos < label.size()) {
        const char c = label[pos];
        if (is_ascii_letter(c)) {
            std::size_t end = pos;
            while (end < label.size() && is_ascii_letter(label[end])) ++end;
            append_word(out, letters_to_words(label.substr(pos, end - pos), fullAddress, false));
            pos = end;
            continue;
        }
        if (is_ascii_digit(c)) append_word(out, DIGIT_WORDS[static_cast<std::size_t>(c - '0')]);
        else if (const auto word = symbol_word(c); !word.empty()) append_word(out, word);
        next_code_point(label, pos);
    }
    return out;
}

std::vector<std::string> local_part_label_words(std::string_view localPart) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = localPart.find('.', start);
        words.push_back(label_to_words(localPart.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start),
                                       true, false));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return words;
}

std::vector<std::string> host_label_words(const std::vector<std::string_view>& labels, bool fullAddress) {
    std::vector<std::string> words;
    words.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        words.push_back(label_to_words(labels[i], fullAddress, i + 1 == labels.size()));
    return words;
}

std::vector<std::string_view> collect_table_words(std::string_view text) {
    std::vector<std::string_view> words;
    words.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        words.push_back(is_ascii_digit(c) ? DIGIT_WORDS[static_cast<std::size_t>(c - '0')] : std::string_view{});
        next_code_point(text, pos);
    }
    return words;
}

std::vector<std::string> upper_case_brand_words(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const auto& w : words) out.push_back(contains(BRAND, w) ? ascii_upper(w) : w);
    return out;
}

std::vector<std::string> spell_digit_groups(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(join_words(collect_table_words(t)));
    return out;
}

void upper_case_extension(std::vector<std::string>& words) {
    if (words.size() < 2 || words[words.size() - 2] != "dot") return;
    const std::string last = ascii_lower(words.back());
    if (contains(EXT_UPPER, last)) words.back() = ascii_upper(last);
}

namespace {

bool holds_whitespace(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (is_unicode_whitespace(next_code_point(text, pos))) return true;
    return false;
}

std::vector<std::string_view> split_at(std::string_view text, char mark) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(mark, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// A path or a whole web address: ".", "/" and ":" by name, the segments between them read as
// labels that are never a host's last one.
std::string body_words(std::string_view text, bool fullAddress) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        const char c = pos < text.size() ? text[pos] : '\0';
        const std::string_view delimiter = c == '.' ? "dot" : c == '/' ? "slash" : c == ':' ? "colon" : "";
        if (pos < text.size() && delimiter.empty()) continue;
        if (pos > start) parts.push_back(label_to_words(text.substr(start, pos - start), fullAddress, false));
        if (!delimiter.empty()) parts.emplace_back(delimiter);
        start = pos + 1;
    }
    upper_case_extension(parts);
    return join_words(parts);
}

std::string_view host_of(std::string_view text) { return text.substr(0, text.find('/')); }

std::string domain_words(std::string_view text, bool fullAddress) {
    const std::string_view host = host_of(text);
    std::string out = join_words(host_label_words(split_at(host, '.'), fullAddress), " dot ");
    if (host.size() < text.size()) out.append(" slash ").append(body_words(text.substr(host.size() + 1), fullAddress));
    return out;
}

// At least two labels, none empty; a last one of two to four letters and a letter in another.
bool is_domain(std::string_view text) {
    const auto labels = split_at(host_of(text), '.');
    if (labels.size() < 2) return false;
    if (std::any_of(labels.begin(), labels.end(), [](std::string_view l) { return l.empty(); })) return false;
    const std::string_view last = labels.back();
    if (last.size() < 2 || last.size() > 4 || !is_ascii_letters(last)) return false;
    return std::any_of(labels.begin(), labels.end() - 1,
                       [](std::string_view l) { return std::any_of(l.begin(), l.end(), is_ascii_letter); });
}

std::optional<std::string> email_words(std::string_view text) {
    const std::size_t at = text.find('@');
    const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
    if (local.empty() || domain.empty() || domain.find('@') != std::string_view::npos) return std::nullopt;
    std::string out = join_words(local_part_label_words(local), " dot ");
    out.append(" at ").append(domain_words(domain, true));
    return out;
}

std::optional<std::string> slash_words(std::string_view token) {
    if (token.find('/') == std::string_view::npos || token.find_first_of(".@") != std::string_view::npos ||
        ascii_lower(token) == "and/or")
        return std::nullopt;
    const auto pieces = split_at(token, '/');
    if (!std::all_of(pieces.begin(), pieces.end(), is_ascii_letters)) return std::nullopt;
    std::vector<std::string> words;
    words.reserve(pieces.size());
    for (std::string_view p : pieces) words.push_back(ascii_lower(p));
    return join_words(words, " slash ");
}

std::optional<std::string> ipv4_words(std::string_view token) {
    if (token.size() > 15 || token.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    const auto pieces = split_at(token, '.');
    if (pieces.size() != 4) return std::nullopt;
    std::vector<std::string> spoken;
    for (std::string_view p : pieces) {
        if (p.size() > 3 || !is_ascii_digits(p)) return std::nullopt;
        spoken.push_back(join_words(collect_table_words(p)));
    }
    return join_words(spoken, " dot ");
}

struct Scheme {
    std::string_view name;
    std::string_view words;
};

constexpr std::array<Scheme, 4> kSchemes{{{"https", "HTTPS"}, {"http", "HTTP"}, {"ftp", "FTP"}, {"file", "file"}}};

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    const auto alnum = [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); };
    if (!alnum(token.front()) || !(alnum(token.back()) || token.back() == '/')) return std::nullopt;
    if (auto words = slash_words(token)) return words;
    // An address is one word: the words around it would be lost.
    if (holds_whitespace(token)) return std::nullopt;
    if (auto words = ipv4_words(token)) return words;
    if (token.find('@') != std::string_view::npos) return email_words(token);
    const std::string lower = ascii_lower(token.substr(0, 6));
    for (const Scheme& s : kSchemes) {
        if (!lower.starts_with(s.name) || lower.size() <= s.name.size() || lower[s.name.size()] != ':') continue;
        std::string out(s.words);
        out.append(" ").append(body_words(token.substr(s.name.size()), true));
        return out;
    }
    if (lower.starts_with("www.")) return body_words(token, true);
    if (is_domain(token)) return domain_words(token, false);
    return std::nullopt;
}

}  // namespace lexwright::tn::en::electronic
