#include "textnorm/itn/es/Electronic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/SharedSpan.h"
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

// What a word of at most seven bytes can be, found with one search of numbers: a one-word name (its
// row), a digit word, a common word that may stand for a letter, or the first word of a name of
// several words. Longer words are ordinary.
struct WordClass {
    int name = -1;
    int digit = -1;
    bool common = false;
    bool opens_name = false;
};

constexpr auto WORD_CLASSES = [] {
    std::array<std::pair<std::string_view, WordClass>,
               ONE_WORD_NAMES.size() + cardinal::ONES.size() + COMMON_WORD_LETTERS.size() + MULTI_WORD_NAMES.size()>
        rows{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < ONE_WORD_NAMES.size(); ++i)
        rows[n++] = {ONE_WORD_NAMES[i].first, {.name = static_cast<int>(i)}};
    // The digit words, as cardinal::word_to_digit reads them: the rows of ONES below ten.
    for (const auto& [word, value] : cardinal::ONES)
        if (value <= 9) rows[n++] = {word, {.digit = static_cast<int>(value)}};
    for (std::string_view word : COMMON_WORD_LETTERS) rows[n++] = {word, {.common = true}};
    for (const auto& [name, mark] : MULTI_WORD_NAMES) rows[n++] = {name.substr(0, name.find(' ')), {.opens_name = true}};
    return short_word_classes(rows, n, [](WordClass& into, const WordClass& row) {
        if (row.name >= 0) into.name = row.name;
        if (row.digit >= 0) into.digit = row.digit;
        into.common = into.common || row.common;
        into.opens_name = into.opens_name || row.opens_name;
    });
}();

constexpr WordClass ORDINARY{};

const WordClass& class_of(std::string_view w) {
    const WordClass* found = WORD_CLASSES.find(w);
    return found ? *found : ORDINARY;
}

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

// The text lower-cased and trimmed, and its words, in one pass over ASCII text; other text is
// lower-cased by to_lower into `wide`. The words are views of `ascii` or `wide`.
std::string_view lowered_words(std::string_view text, std::vector<char>& ascii, std::string& wide,
                               std::vector<std::string_view>& words) {
    ascii.resize(text.size());
    char* const out = ascii.data();
    std::size_t start = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            words.clear();
            wide = to_lower(text);
            const std::string_view t = trim_whitespace(wide);
            split_whitespace_into(t, words);
            return t;
        }
        out[i] = is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
        const bool space = c == ' ' || (c >= 0x09 && c <= 0x0D);
        if (space) {
            if (inWord) words.emplace_back(out + start, i - start);
            inWord = false;
        } else if (!inWord) {
            start = i;
            inWord = true;
        }
    }
    if (inWord) words.emplace_back(out + start, text.size() - start);
    if (words.empty()) return {};
    return {words.front().data(), static_cast<std::size_t>(words.back().data() + words.back().size() - words.front().data())};
}

// The name of several words that begins at words[i], if any: its token.
std::optional<Token> multi_word_name(std::span<const std::string_view> words, std::size_t i) {
    for (const auto& [name, mark] : MULTI_WORD_NAMES) {
        // Names hold a blank and words none: a word that starts a name is shorter than it.
        if (!name.starts_with(words[i]) || name[words[i].size()] != ' ') continue;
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
        const Kind kind =
            name == "dos puntos" || name == "signo de interrogación" || name == "signo igual" ? Kind::symbol : Kind::letter;
        return Token{mark, kind, i, count, name == "dos puntos" ? 2 : 0};
    }
    return std::nullopt;
}

void tokens_of(std::span<const std::string_view> words, std::vector<Token>& tokens) {
    tokens.reserve(words.size());
    for (std::size_t i = 0; i < words.size();) {
        const std::string_view w = words[i];
        const WordClass& found = class_of(w);
        if (found.opens_name) {
            if (const auto token = multi_word_name(words, i)) {
                tokens.push_back(*token);
                i += token->words;
                continue;
            }
        }
        if (found.name >= 0) {
            const std::string_view mark = ONE_WORD_NAMES[static_cast<std::size_t>(found.name)].second;
            const bool is_symbol = !is_ascii_letter(mark[0]);
            const Kind kind = is_symbol ? Kind::symbol : found.common ? Kind::common_word_letter : Kind::letter;
            tokens.push_back({mark, kind, i, 1, w == "punto" || w == "barra" ? 1 : 0});
        } else if (w.size() == 1) {
            const bool letter = is_ascii_letter(w[0]);
            const Kind kind = !letter ? Kind::dropped : found.common ? Kind::common_word_letter : Kind::letter;
            tokens.push_back({letter ? w : std::string_view(), kind, i, 1});
        } else if (found.digit >= 0) {
            tokens.push_back({DIGITS.substr(static_cast<std::size_t>(found.digit), 1), Kind::digit, i, 1});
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
    LentList<char> ascii;
    std::string wide;
    LentList<std::string_view> lentWords;
    // In the sentence mode most spans open no address: look before splitting the shared lower-cased text.
    const SharedSpan* shared = SharedSpan::current();
    const auto lowered = shared ? shared->lowered(text) : std::nullopt;
    const std::string_view t = lowered ? trim_whitespace(*lowered) : lowered_words(text, *ascii, wide, *lentWords);
    if (!opens_address(t)) return std::nullopt;
    if (lowered) split_whitespace_into(t, *lentWords);
    const std::span<const std::string_view> words = *lentWords;
    if (words.size() < 3) return std::nullopt;
    LentList<Token> lentTokens;
    tokens_of(words, *lentTokens);
    const std::vector<Token>& tokens = *lentTokens;
    const auto run = address_run(tokens);
    if (!run) return std::nullopt;

    const std::size_t first_word = tokens[run->first].first_word;
    const std::size_t end_word = tokens[run->end - 1].first_word + tokens[run->end - 1].words;
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < first_word; ++i) append_word(out, words[i]);
    // The address written in place, after a blank when words come before it.
    if (!out.empty()) out += ' ';
    const std::size_t address_at = out.size();
    for (std::size_t j = run->first; j < run->end; ++j) out += tokens[j].written;
    if (out.size() == address_at) return std::nullopt;
    for (std::size_t i = end_word; i < words.size(); ++i) append_word(out, words[i]);
    if (out == t) return std::nullopt;
    return out;
}

}  // namespace lexwright::itn::es::electronic
