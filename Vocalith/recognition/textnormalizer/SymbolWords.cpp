#include "Vocalith/recognition/textnormalizer/SymbolWords.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace vocalith {

namespace {

using platform::language::LexicalClass;

// A window of text the tagger reads in one go, as it would read one word with its context.
constexpr std::size_t kWindowWords = platform::language::LinkGrammarTagger::kWindowWords;
constexpr std::size_t kContextWords = (kWindowWords - 1) / 2;

struct Word {
    std::string_view text;
    std::size_t offset;
};

std::vector<Word> splitAtBlanks(std::string_view text) {
    std::vector<Word> words;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', i), text.size());
        words.push_back({text.substr(i, end - i), i});
        i = end;
    }
    return words;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isSymbolWord(std::string_view word) { return symbolWords().contains(asciiLower(word)); }

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// Every well-formed three- or four-byte character found at any byte of the text: a superset of the
// private-use characters a placeholder could be mistaken for.
std::unordered_set<char32_t> wideCharactersIn(std::string_view text) {
    std::unordered_set<char32_t> found;
    auto cont = [&](std::size_t i) { return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            found.insert((char32_t(b & 0x0F) << 12) | (char32_t(text[i + 1] & 0x3F) << 6) | char32_t(text[i + 2] & 0x3F));
        } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            found.insert((char32_t(b & 0x07) << 18) | (char32_t(text[i + 1] & 0x3F) << 12) |
                         (char32_t(text[i + 2] & 0x3F) << 6) | char32_t(text[i + 3] & 0x3F));
        }
    }
    return found;
}

// Hands out the code points of the pool in order, skipping those the text holds.
class Placeholders {
public:
    Placeholders(std::span<const CodePointRange> pool, std::string_view text)
        : pool_(pool), taken_(wideCharactersIn(text)) {
        if (!pool_.empty()) next_ = pool_[0].first;
    }

    std::optional<std::string> next() {
        while (range_ < pool_.size()) {
            if (next_ > pool_[range_].second) {
                if (++range_ < pool_.size()) next_ = pool_[range_].first;
                continue;
            }
            const char32_t c = next_++;
            if (!taken_.contains(c)) return encode(c);
        }
        return std::nullopt;
    }

private:
    std::span<const CodePointRange> pool_;
    std::unordered_set<char32_t> taken_;
    std::size_t range_ = 0;
    char32_t next_ = 0;
};

// The classes of the symbol words at `candidates` (indices into `words`, ascending), read in
// windows: a window opens up to kContextWords words before the first symbol word not yet read, runs
// for at most kWindowWords words, and answers for every symbol word inside it in one tagger call.
// After kMaxTaggedWindows windows the remaining symbol words stay untagged.
std::vector<LexicalClass> classesInWindows(std::string_view text, const std::vector<Word>& words,
                                           const std::vector<std::size_t>& candidates,
                                           const platform::language::LexicalTagger& tagger) {
    std::vector<LexicalClass> classes(candidates.size(), LexicalClass::none);
    std::vector<std::size_t> weight(words.size());
    // The tagger also splits at the other ASCII white space: a piece between spaces may be several words.
    for (std::size_t i = 0; i < words.size(); ++i) weight[i] = platform::language::taggerWordCount(words[i].text);
    std::size_t windows = 0;
    for (std::size_t next = 0; next < candidates.size() && windows < kMaxTaggedWindows; ++windows) {
        const std::size_t first = candidates[next];
        std::size_t start = first, total = weight[first];
        while (start > 0 && total - weight[first] + weight[start - 1] <= kContextWords) total += weight[--start];
        std::size_t end = first + 1;
        while (end < words.size() && total + weight[end] <= kWindowWords) total += weight[end++];
        const std::size_t from = words[start].offset;
        const std::string_view window =
            text.substr(from, words[end - 1].offset + words[end - 1].text.size() - from);
        std::vector<std::size_t> offsets;
        std::size_t last = next;
        for (; last < candidates.size() && candidates[last] < end; ++last)
            offsets.push_back(words[candidates[last]].offset - from);
        const auto read = tagger.lexicalClasses(window, offsets);
        for (std::size_t k = 0; k < offsets.size() && k < read.size(); ++k) classes[next + k] = read[k];
        next = last;
    }
    return classes;
}

bool ordinaryWord(LexicalClass c) {
    return c == LexicalClass::noun || c == LexicalClass::verb || c == LexicalClass::adjective ||
           c == LexicalClass::adverb;
}

}  // namespace

const std::set<std::string, std::less<>>& symbolWords() {
    static const std::set<std::string, std::less<>> words{"period", "dash", "colon", "pipe", "slash",
                                                          "dot",    "plus", "hash",  "percent"};
    return words;
}

ProtectedText protectSymbolWords(std::string_view text, const platform::language::LexicalTagger& tagger,
                                 std::span<const CodePointRange> pool) {
    const auto words = splitAtBlanks(text);
    bool any = false;
    for (const auto& w : words) any = any || isSymbolWord(w.text);
    if (!any) return {std::string(text), {}};

    // A text of one word is never hidden, so it needs no tagger.
    std::vector<std::size_t> candidates;
    if (words.size() >= 2)
        for (std::size_t i = 0; i < words.size(); ++i)
            if (isSymbolWord(words[i].text)) candidates.push_back(i);
    const auto classes = classesInWindows(text, words, candidates, tagger);

    ProtectedText out;
    Placeholders placeholders(pool, text);
    bool exhausted = false;
    std::size_t candidate = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        std::string_view kept = w.text;
        std::string placeholder;
        const bool tagged = candidate < candidates.size() && candidates[candidate] == i;
        const bool ordinary = tagged && ordinaryWord(classes[candidate++]);
        if (ordinary && !exhausted) {
            if (auto p = placeholders.next()) {
                placeholder = std::move(*p);
                out.placeholders.emplace(placeholder, std::string(w.text));
                kept = placeholder;
            } else {
                exhausted = true;
            }
        }
        if (!out.text.empty()) out.text += ' ';
        out.text += kept;
    }
    return out;
}

std::string restoreSymbolWords(std::string text, const std::map<std::string, std::string>& placeholders) {
    for (const auto& [placeholder, word] : placeholders) {
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + word.size())) {
            text.replace(at, placeholder.size(), word);
        }
    }
    return text;
}

}  // namespace vocalith
