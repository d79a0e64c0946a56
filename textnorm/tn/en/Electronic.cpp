#include "textnorm/tn/en/Electronic.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::tn::en::electronic {

static_assert(filled(PROTOCOL_UPPER) && filled(GTLD) && filled(CCTLD) && filled(BRAND) && filled(EXT_UPPER) &&
              filled(WORDS));
// A member of one letter would change the split: every member has two or more.
static_assert(std::all_of(WORDS.begin(), WORDS.end(), [](std::string_view w) { return w.size() >= 2; }));

namespace {

char lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// `word` (lower-case) starts `text` when the letters of `text` are lowered.
bool starts_lowered(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

// Appends `word` with a blank before it unless it is the first one written since `start`.
void add_word(std::string& out, std::size_t start, std::string_view word) {
    if (out.size() > start) out += ' ';
    out += word;
}

static_assert(std::all_of(WORDS.begin(), WORDS.end(), [](std::string_view w) { return w[0] >= 'a' && w[0] <= 'z'; }));

// The members of WORDS grouped by first letter, each marked when it is a BRAND word: a position of
// a label asks only the members that start with its letter.
struct Member {
    std::string_view word;
    bool brand;
};
struct Members {
    std::array<Member, WORDS.size()> byLetter{};
    std::array<std::uint8_t, 27> begin{};  // members starting with letter i: [begin[i], begin[i + 1])
};
constexpr Members kMembers = [] {
    Members m;
    std::size_t n = 0;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        m.begin[static_cast<std::size_t>(letter - 'a')] = static_cast<std::uint8_t>(n);
        for (std::string_view w : WORDS)
            if (w[0] == letter) m.byLetter[n++] = {w, contains(BRAND, w)};
    }
    m.begin[26] = static_cast<std::uint8_t>(n);
    return m;
}();

// "viduzadeveloper" gives "VIDUZA developer": the longest member of WORDS at each position. Each
// position asks the members whether they start there, so a long label costs time in proportion to
// its length, not to its square. The words are written straight into `out`; where the letters do not
// split, `out` is left as it was.
bool append_split(std::string& out, std::string_view letters) {
    const auto membersOf = [](char c) {
        const auto letter = static_cast<std::size_t>(lower(c) - 'a');
        return std::span<const Member>(kMembers.byLetter.data() + kMembers.begin[letter],
                                       kMembers.begin[letter + 1] - kMembers.begin[letter]);
    };
    // Most labels start with a letter no member starts with.
    if (letters.empty() || !is_ascii_letter(letters[0]) || membersOf(letters[0]).empty()) return false;
    const std::size_t start = out.size();
    // Every member has two letters or more: at most one blank per two letters.
    out.reserve(start + letters.size() + letters.size() / 2);
    std::size_t members = 0;
    for (std::size_t pos = 0; pos < letters.size();) {
        const std::string_view rest = letters.substr(pos);
        const Member* member = nullptr;
        if (is_ascii_letter(rest[0]))
            for (const Member& m : membersOf(rest[0]))
                if ((member == nullptr || m.word.size() > member->word.size()) && starts_lowered(rest, m.word)) member = &m;
        if (member == nullptr) {
            out.resize(start);
            return false;
        }
        if (out.size() > start) out += ' ';
        if (member->brand)
            for (char c : member->word) out += upper(c);
        else
            out += member->word;
        ++members;
        pos += member->word.size();
    }
    if (members < 2) {
        out.resize(start);
        return false;
    }
    return true;
}

constexpr std::size_t longest(std::initializer_list<std::size_t> sizes) { return std::max(sizes); }
template <std::size_t N>
constexpr std::size_t longest_word(const std::array<std::string_view, N>& words) {
    std::size_t n = 0;
    for (std::string_view w : words) n = std::max(n, w.size());
    return n;
}
// No word of the tables a run of letters is looked up in is longer than this.
constexpr std::size_t kLongestTableWord = longest(
    {longest_word(PROTOCOL_UPPER), longest_word(BRAND), longest_word(CCTLD), longest_word(GTLD), std::string_view("jpg").size()});
static_assert(kLongestTableWord <= kShortWordBytes);

// The tables a short run of letters is looked up in, as one sorted list of keys with a bit for each
// table the word belongs to: one search answers all four.
enum : std::uint8_t { kProtocol = 1, kBrand = 2, kCctld = 4, kGtld = 8 };
struct Listed {
    std::uint64_t key;
    std::uint8_t tables;
};
constexpr std::size_t kListedCount = PROTOCOL_UPPER.size() + BRAND.size() + CCTLD.size() + GTLD.size();
constexpr std::array<Listed, kListedCount> kListed = [] {
    std::array<Listed, kListedCount> all{};
    std::size_t n = 0;
    const auto add = [&](std::string_view word, std::uint8_t table) {
        const std::uint64_t key = short_word_key(word);
        for (std::size_t i = 0; i < n; ++i)
            if (all[i].key == key) {
                all[i].tables |= table;
                return;
            }
        all[n++] = {key, table};
    };
    for (std::string_view w : PROTOCOL_UPPER) add(w, kProtocol);
    for (std::string_view w : BRAND) add(w, kBrand);
    for (std::string_view w : CCTLD) add(w, kCctld);
    for (std::string_view w : GTLD) add(w, kGtld);
    // Unused places (a word in two tables) sort last and match no word.
    for (std::size_t i = n; i < all.size(); ++i) all[i] = {~std::uint64_t{0}, 0};
    std::sort(all.begin(), all.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });
    return all;
}();

std::uint8_t tables_of(std::uint64_t key) {
    const auto it = std::lower_bound(kListed.begin(), kListed.end(), key,
                                     [](const Listed& entry, std::uint64_t k) { return entry.key < k; });
    return it != kListed.end() && it->key == key ? it->tables : 0;
}

// A run of ASCII letters, appended to `out`.
void append_letters(std::string& out, std::string_view letters, bool fullAddress, bool lastLabel) {
    if (fullAddress && !lastLabel && append_split(out, letters)) return;
    std::string_view word = letters;
    // A run longer than every table word is in no table.
    bool capitals = fullAddress && lastLabel;
    if (letters.size() <= kLongestTableWord) {
        std::uint64_t key = letters.size();
        for (char c : letters) key = key << 8 | static_cast<unsigned char>(lower(c));
        // "jpg" is said "jpeg", in lower case wherever it stands.
        if (key == short_word_key("jpg")) {
            out += "jpeg";
            return;
        }
        const std::uint8_t tables = tables_of(key);
        if ((tables & kProtocol) != 0 || (fullAddress && (tables & kBrand) != 0)) capitals = true;
        else if ((tables & kCctld) != 0) capitals = lastLabel || fullAddress;
        else capitals = lastLabel && fullAddress && (tables & kGtld) == 0;
    }
    const std::size_t start = out.size();
    out += word;
    for (std::size_t i = start; i < out.size(); ++i) out[i] = capitals ? upper(out[i]) : lower(out[i]);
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

// The words of label_to_words, appended to `out`.
void append_label(std::string& out, std::string_view label, bool fullAddress, bool lastLabel) {
    if (label.empty()) return;
    if (is_ascii_letters(label)) return append_letters(out, label, fullAddress, lastLabel);
    const std::size_t start = out.size();
    std::size_t pos = 0;
    const auto beyondAscii = [](char b) { return (static_cast<unsigned char>(b) & 0x80) != 0; };
    while (pos < label.size()) {
        const char c = label[pos];
        if (is_ascii_letter(c) || beyondAscii(c)) {
            // Letters beyond ASCII ("jürgen", "straße") keep their word whole, as written.
            std::size_t end = pos;
            bool beyond = false;
            while (end < label.size() && (is_ascii_letter(label[end]) || beyondAscii(label[end]))) beyond |= beyondAscii(label[end++]);
            if (beyond) {
                add_word(out, start, label.substr(pos, end - pos));
            } else {
                if (out.size() > start) out += ' ';
                append_letters(out, label.substr(pos, end - pos), fullAddress, false);
            }
            pos = end;
            continue;
        }
        if (is_ascii_digit(c)) add_word(out, start, DIGIT_WORDS[static_cast<std::size_t>(c - '0')]);
        else if (const auto word = symbol_word(c); !word.empty()) add_word(out, start, word);
        next_code_point(label, pos);
    }
}

}  // namespace

std::string label_to_words(std::string_view label, bool fullAddress, bool lastLabel) {
    std::string out;
    append_label(out, label, fullAddress, lastLabel);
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
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII bytes are tested as they are (tab to carriage return and the blank); only the
        // others are decoded.
        if (const auto c = static_cast<unsigned char>(text[pos]); c < 0x80) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
            ++pos;
        } else if (is_unicode_whitespace(next_code_point(text, pos))) {
            return true;
        }
    }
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

// A path or a whole web address, appended to `out`: ".", "/" and ":" by name, the segments between
// them read as labels that are never a host's last one; a known extension after "dot" in capitals
// ("index dot HTML").
void append_body(std::string& out, std::string_view text, bool fullAddress) {
    bool any = false, extensionPlace = false;
    std::size_t lastStart = 0;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        const char c = pos < text.size() ? text[pos] : '\0';
        const std::string_view delimiter = c == '.' ? "dot" : c == '/' ? "slash" : c == ':' ? "colon" : "";
        if (pos < text.size() && delimiter.empty()) continue;
        if (pos > start) {
            if (any) out += ' ';
            any = true;
            lastStart = out.size();
            append_label(out, text.substr(start, pos - start), fullAddress, false);
            extensionPlace = start > 0 && text[start - 1] == '.';
        }
        if (!delimiter.empty()) {
            if (any) out += ' ';
            any = true;
            out += delimiter;
            extensionPlace = false;
        }
        start = pos + 1;
    }
    if (!extensionPlace || out.size() - lastStart > longest_word(EXT_UPPER)) return;
    const std::string last = ascii_lower(std::string_view(out).substr(lastStart));
    if (contains(EXT_UPPER, last)) out.replace(lastStart, std::string::npos, ascii_upper(last));
}

std::string_view host_of(std::string_view text) { return text.substr(0, text.find('/')); }

// The host's labels joined by "dot" and the path after it, appended to `out`.
void append_domain(std::string& out, std::string_view text, bool fullAddress) {
    const std::string_view host = host_of(text);
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        if (dot == std::string_view::npos) {
            append_label(out, host.substr(start), fullAddress, true);
            break;
        }
        append_label(out, host.substr(start, dot - start), fullAddress, false);
        out += " dot ";
        start = dot + 1;
    }
    if (host.size() < text.size()) {
        out += " slash ";
        append_body(out, text.substr(host.size() + 1), fullAddress);
    }
}

// Room for the words of most addresses: a letter is rarely more than two bytes of words.
std::string words_for(std::string_view text) {
    std::string out;
    out.reserve(2 * text.size() + 16);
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
    std::string out = words_for(text);
    for (std::size_t start = 0;;) {
        const std::size_t dot = local.find('.', start);
        append_label(out, local.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start), true, false);
        if (dot == std::string_view::npos) break;
        out += " dot ";
        start = dot + 1;
    }
    out += " at ";
    append_domain(out, domain, true);
    return out;
}

std::optional<std::string> slash_words(std::string_view token) {
    if (token.find('/') == std::string_view::npos || token.find('.') != std::string_view::npos ||
        token.find('@') != std::string_view::npos ||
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
        std::string out = words_for(token);
        out.append(s.words).append(" ");
        append_body(out, token.substr(s.name.size()), true);
        return out;
    }
    std::string out = words_for(token);
    if (lower.starts_with("www.")) append_body(out, token, true);
    else if (is_domain(token)) append_domain(out, token, false);
    else return std::nullopt;
    return out;
    return std::nullopt;
}

}  // namespace lexwright::tn::en::electronic
