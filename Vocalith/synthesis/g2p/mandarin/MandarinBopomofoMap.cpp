/*
 * Turns a toneless pinyin syllable into symbols by cutting it into an initial and a final and
 * looking both up in constant tables. A syllable spelled without an initial is first rewritten as
 * its bare final; finals that pinyin shortens are expanded before the lookup, and the erhua mark
 * and tone digit come last. The set of symbol characters is gathered from the same two tables, so
 * a symbol added there is known to its users too.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinBopomofoMap.h"

#include <array>
#include <unordered_map>

namespace vocalith::MandarinBopomofoMap {

namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

const Table& initialSymbols() {
    static const Table table{
        {"b", "ㄅ"}, {"p", "ㄆ"}, {"m", "ㄇ"}, {"f", "ㄈ"}, {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"},
        {"l", "ㄌ"}, {"g", "ㄍ"}, {"k", "ㄎ"}, {"h", "ㄏ"}, {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
        {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"},
    };
    return table;
}

// Two-letter initials first, so that "zh" wins over "z".
constexpr std::array<std::string_view, 21> initialOrder{
    "zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
    "g", "k", "h", "j", "q", "x", "r", "z", "c", "s",
};

// Keys are full finals: "iu", "ui" and "un" are absent and must be expanded before the lookup.
// "ii" and "iii" are not pinyin spellings but keys that encode makes for the apical vowels.
const Table& finalSymbols() {
    static const Table table{
        {"a", "ㄚ"},    {"o", "ㄛ"},    {"e", "ㄜ"},    {"ie", "ㄝ"},   {"ai", "ㄞ"},    {"ei", "ㄟ"},
        {"ao", "ㄠ"},   {"ou", "ㄡ"},   {"an", "ㄢ"},   {"en", "ㄣ"},   {"ang", "ㄤ"},   {"eng", "ㄥ"},
        {"er", "ㄦ"},   {"i", "ㄧ"},    {"u", "ㄨ"},    {"v", "ㄩ"},    {"ii", "ㄭ"},    {"iii", "十"},
        {"ve", "月"},   {"ia", "压"},   {"ian", "言"},  {"iang", "阳"}, {"iao", "要"},   {"in", "阴"},
        {"ing", "应"},  {"iong", "用"}, {"iou", "又"},  {"ong", "中"},  {"ua", "穵"},    {"uai", "外"},
        {"uan", "万"},  {"uang", "王"}, {"uei", "为"},  {"uen", "文"},  {"ueng", "瓮"},  {"uo", "我"},
        {"van", "元"},  {"vn", "云"},
    };
    return table;
}

// Syllables written without an initial, as whole syllables.
const Table& zeroInitialSyllables() {
    static const Table table{
        {"yi", "i"},      {"ya", "ia"},   {"ye", "ie"},    {"yao", "iao"},  {"you", "iou"},
        {"yan", "ian"},   {"yin", "in"},  {"yang", "iang"}, {"ying", "ing"}, {"yong", "iong"},
        {"wu", "u"},      {"wa", "ua"},   {"wo", "uo"},    {"wai", "uai"},  {"wei", "uei"},
        {"wan", "uan"},   {"wen", "uen"}, {"wang", "uang"}, {"weng", "ueng"}, {"yu", "v"},
        {"yue", "ve"},    {"yuan", "van"}, {"yun", "vn"},
    };
    return table;
}

// Without a match the result is `otherwise` itself, so the view then lives as long as the caller's
// text, not as long as the table.
std::string_view lookUp(const Table& table, std::string_view key, std::string_view otherwise) {
    const auto found = table.find(key);
    return found == table.end() ? otherwise : found->second;
}

}  // namespace

const std::unordered_set<std::string>& allowedPunctuation() {
    static const std::unordered_set<std::string> set{
        ";", ":", ",", ".", "!", "?", "/", "\u2014", "\u2026", "\"", "(", ")", "\u201C", "\u201D", " ",
    };
    return set;
}

const std::unordered_set<std::string>& symbolCharacters() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> characters;
        // Every symbol is one character of a single scalar.
        for (const Table* table : {&initialSymbols(), &finalSymbols()})
            for (const auto& entry : *table) characters.emplace(entry.second);
        return characters;
    }();
    return set;
}

std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua) {
    if (syllable.empty()) return std::nullopt;
    // "yuan" becomes "van" here, while "an" or "er" is not in the table and passes through
    // unchanged.
    syllable = lookUp(zeroInitialSyllables(), syllable, syllable);

    std::string_view initial;
    // The first match wins, which is why the order matters: "zhang" gives "zh" and "ang", whereas
    // trying "z" first would leave "hang", a final without a symbol.
    for (const std::string_view candidate : initialOrder) {
        if (syllable.starts_with(candidate)) {
            initial = candidate;
            break;
        }
    }
    std::string final(syllable.substr(initial.size()));
    // Apical vowels: the "i" of zi, ci, si and of zhi, chi, shi, ri.
    if (final == "i") {
        if (initial == "z" || initial == "c" || initial == "s") final = "ii";
        else if (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r") final = "iii";
    }
    // After j, q and x a written "u" is "ü".
    if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with('u')) final[0] = 'v';

    std::string out;
    if (!initial.empty()) {
        // Pinyin shortens these finals after an initial: "gui" is g and "uei", "liu" is l and
        // "iou". The "ü" step has to come first: "jun" already holds "vn" by now and is not taken
        // for "uen".
        if (final == "ui") final = "uei";
        else if (final == "un") final = "uen";
        else if (final == "iu") final = "iou";
        const auto symbol = initialSymbols().find(initial);
        if (symbol == initialSymbols().end()) return std::nullopt;
        out += symbol->second;
    }
    // The final may be empty: "m" alone is written as its initial symbol.
    if (!final.empty()) {
        const auto symbol = finalSymbols().find(final);
        if (symbol == finalSymbols().end()) return std::nullopt;
        out += symbol->second;
    }
    // The erhua mark goes before the tone digit: "hua" with tone 1 and erhua gives "ㄏ穵ㄦ1".
    if (erhua) out += "ㄦ";
    if (tone >= 1 && tone <= 5) out += static_cast<char>('0' + tone);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace vocalith::MandarinBopomofoMap
