#include "textnorm/itn/es/Electronic.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::electronic {

static_assert(filled(MULTI_WORD_NAMES) && filled(ONE_WORD_NAMES) && filled(COMMON_WORD_LETTERS));

namespace {

constexpr std::string_view DIGITS = "0123456789";

enum class Kind { symbol, letter, digit, ordinary, common_word_letter, dropped };

struct Token {
    std::string_view written;
    Kind kind;
    std::size_t first_word;
    std::size_t words;
    // How much the token counts towards an address without "arroba": "punto" and "barra" once,
    // "dos puntos" twice (once for "punto").
    int marks = 0;
};

// The one-word names as short-word numbers, sorted, each with its row: a word is looked up with one
// search of numbers.
struct NameKey {
    std::uint64_t key;
    std::size_t row;
};
constexpr auto NAME_KEYS = [] {
    std::array<NameKey, ONE_WORD_NAMES.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (ONE_WORD_NAMES[i].first.size() > kShortWordBytes) throw "a name is longer than a short word";
        keys[i] = {short_word_key(ONE_WORD_NAMES[i].first), i};
    }
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) { return a.key < b.key; });
    return keys;
}();
constexpr auto COMMON_WORD_LETTER_KEYS = short_word_keys(COMMON_WORD_LETTERS);

std::optional<std::string_view> one_word_name(std::string_view w) {
    if (w.size() > kShortWordBytes) return std::nullopt;
    const std::uint64_t key = short_word_key(w);
    const auto it = std::lower_bound(NAME_KEYS.begin(), NAME_KEYS.end(), key,
                                     [](const NameKey& entry, std::uint64_t k) { return entry.key < k; });
    if (it == NAME_KEYS.end() || it->key != key) return std::nullopt;
    return ONE_WORD_NAMES[it->row].second;
}

bool common_word_letter(std::string_view w) { return contains_short_word(COMMON_WORD_LETTER_KEYS, w); }

std::size_t occurrences(std::string_view text, std::string_view pattern) {
    std::size_t n = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1)) ++n;
    return n;
}

bool opens_address(std::string_view t) {
    if (t.find("arroba") != std::string_view::npos) return true;
    if (t.find("punto") == std::string_view::npos && t.find("barra") == std::string_view::npos) return false;
    return occurrences(t, "punto") + occurrences(t, "barra") + occurrences(t, "dos puntos") >= 2;
}

void tokens_of(std::span<const std::string_view> words, std::vector<Token>& tokens) {
    tokens.reserve(words.size());
    for (std::size_t i = 0; i < words.size();) {
        bool matched = false;
        for (const auto& [name, mark] : MULTI_WORD_NAMES) {
            // Names hold a blank and words none: a word that starts a name is shorter than it.
            if (name[0] != words[i][0] || !name.starts_with(words[i]) || name[words[i].size()] != ' ') continue;
            // The name's words, compared one by one with the next words.
            std::size_t count = 0;
            std::string_view rest = name;
            bool all = true;
            while (!rest.empty() && all) {
                const std::size_t blank = rest.find(' ');
                const std::string_view part = rest.substr(0, blank);
                all = i + count < words.size() && words[i + count] == part;
                ++count;
                rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            }
            if (!all) continue;
            const std::size_t parts = count;
            const Kind kind = name == "dos puntos" || name == "signo de interrogación" || name == "signo igual"
                                  ? Kind::symbol
                                  : Kind::letter;
            tokens.push_back({mark, kind, i, parts, name == "dos puntos" ? 2 : 0});
            i += parts;
            matched = true;
            break;
        }
        if (matched) continue;
        const std::string_view w = words[i];
        if (const auto mark = one_word_name(w)) {
            const bool is_symbol = !is_ascii_letter((*mark)[0]);
            const Kind kind = is_symbol ? Kind::symbol : common_word_letter(w) ? Kind::common_word_letter : Kind::letter;
            tokens.push_back({*mark, kind, i, 1, w == "punto" || w == "barra" ? 1 : 0});
        } else if (w.size() == 1) {
            const bool letter = is_ascii_letter(w[0]);
            const Kind kind = !letter ? Kind::dropped : common_word_letter(w) ? Kind::common_word_letter : Kind::letter;
            tokens.push_back({letter ? w : std::string_view(), kind, i, 1});
        } else if (const auto digit = cardinal::word_to_digit(w)) {
            tokens.push_back({DIGITS.substr(static_cast<std::size_t>(*digit), 1), Kind::digit, i, 1});
        } else {
            tokens.push_back({w, Kind::ordinary, i, 1});
        }
        ++i;
    }
    // A common word is a letter only beside a letter, a digit or another such word, as the tokens
    // were found: the kind of the token before is kept from before it was decided.
    auto spelled = [](Kind kind) { return kind == Kind::letter || kind == Kind::digit || kind == Kind::common_word_letter; };
    std::optional<Kind> before;
    for (std::size_t j = 0; j < tokens.size(); ++j) {
        const Kind found = tokens[j].kind;
        if (found == Kind::common_word_letter) {
            const bool beside = (before && spelled(*before)) || (j + 1 < tokens.size() && spelled(tokens[j + 1].kind));
            tokens[j].kind = beside ? Kind::letter : Kind::ordinary;
            if (!beside) tokens[j].written = words[tokens[j].first_word];
        }
        before = found;
    }
}

struct Run {
    std::size_t first;
    std::size_t end;
};

// The tokens around `anchor` in which no two ordinary words stand side by side.
Run run_around(const std::vector<Token>& tokens, std::size_t anchor) {
    auto joins = [&](std::size_t left) {
        return !(tokens[left].kind == Kind::ordinary && tokens[left + 1].kind == Kind::ordinary);
    };
    Run run{anchor, anchor + 1};
    while (run.first > 0 && joins(run.first - 1)) --run.first;
    while (run.end < tokens.size() && joins(run.end - 1)) ++run.end;
    return run;
}

std::optional<Run> address_run(const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].written == "@" && tokens[i].kind == Kind::symbol) return run_around(tokens, i);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].marks == 0) continue;
        const Run run = run_around(tokens, i);
        int marks = 0;
        for (std::size_t j = run.first; j < run.end; ++j) marks += tokens[j].marks;
        if (marks >= 2) return run;
        i = run.end - 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    const std::string lowered = to_lower(text);
    const std::string_view t = trim_whitespace(lowered);
    if (!opens_address(t)) return std::nullopt;
    const LentWords words(t);
    if (words.size() < 3) return std::nullopt;
    LentList<Token> lentTokens;
    tokens_of(words, *lentTokens);
    const std::vector<Token>& tokens = *lentTokens;
    const auto run = address_run(tokens);
    if (!run) return std::nullopt;

    std::string address;
    address.reserve(t.size());
    for (std::size_t j = run->first; j < run->end; ++j) address += tokens[j].written;
    if (address.empty()) return std::nullopt;
    const std::size_t first_word = tokens[run->first].first_word;
    const std::size_t end_word = tokens[run->end - 1].first_word + tokens[run->end - 1].words;
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < first_word; ++i) append_word(out, words[i]);
    append_word(out, address);
    for (std::size_t i = end_word; i < words.size(); ++i) append_word(out, words[i]);
    if (out == t) return std::nullopt;
    return out;
}

}  // namespace lexwright::itn::es::electronic
