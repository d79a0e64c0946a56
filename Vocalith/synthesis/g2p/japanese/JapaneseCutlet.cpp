/*
 * Turns tokenizer words into one phoneme string. phonemes picks a reading for each word and hands
 * the list to makeTokensText, which merges listed runs, converts each word through wordToPhonemes
 * and decides where spaces go; the result then has its spaces collapsed, its parentheses replaced
 * and its glottal stops tidied, in that order. Within a word, kanaToPhoneme looks one kana back
 * and one ahead, so a listed pair is written once, at its second kana. The kana table and the
 * character sets are built on first use with NFC keys and do not change afterwards.
 */
#include "Vocalith/synthesis/g2p/japanese/JapaneseCutlet.h"

#include <unordered_map>
#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseText.h"

namespace vocalith::JapaneseCutlet {

namespace {

using japanese::characters;
using japanese::nfc;

// One converted word; `space` asks for a space after it and can still be changed by the token that
// follows.
struct Token {
    std::string surface;
    bool space = false;
};

// Kana (one or two characters) and punctuation to phonemes; "ɡ" is U+0261.
constexpr std::pair<const char*, const char*> kKanaRows[] = {
    {"ぁ", "a"}, {"あ", "a"}, {"ぃ", "i"}, {"い", "i"},
    {"ぅ", "ɯ"}, {"う", "ɯ"}, {"ぇ", "e"}, {"え", "e"},
    {"ぉ", "o"}, {"お", "o"}, {"か", "ka"}, {"が", "ɡa"},
    {"き", "kʲi"}, {"ぎ", "ɡʲi"}, {"く", "kɯ"}, {"ぐ", "ɡɯ"},
    {"け", "ke"}, {"げ", "ɡe"}, {"こ", "ko"}, {"ご", "ɡo"},
    {"さ", "sa"}, {"ざ", "ʣa"}, {"し", "ɕi"}, {"じ", "ʥi"},
    {"す", "sɨ"}, {"ず", "zɨ"}, {"せ", "se"}, {"ぜ", "ʣe"},
    {"そ", "so"}, {"ぞ", "ʣo"}, {"た", "ta"}, {"だ", "da"},
    {"ち", "ʨi"}, {"ぢ", "ʥi"}, {"つ", "ʦɨ"}, {"づ", "zɨ"},
    {"て", "te"}, {"で", "de"}, {"と", "to"}, {"ど", "do"},
    {"な", "na"}, {"に", "ɲi"}, {"ぬ", "nɯ"}, {"ね", "ne"},
    {"の", "no"}, {"は", "ha"}, {"ば", "ba"}, {"ぱ", "pa"},
    {"ひ", "çi"}, {"び", "bʲi"}, {"ぴ", "pʲi"}, {"ふ", "ɸɯ"},
    {"ぶ", "bɯ"}, {"ぷ", "pɯ"}, {"へ", "he"}, {"べ", "be"},
    {"ぺ", "pe"}, {"ほ", "ho"}, {"ぼ", "bo"}, {"ぽ", "po"},
    {"ま", "ma"}, {"み", "mʲi"}, {"む", "mɯ"}, {"め", "me"},
    {"も", "mo"}, {"ゃ", "ja"}, {"や", "ja"}, {"ゅ", "jɯ"},
    {"ゆ", "jɯ"}, {"ょ", "jo"}, {"よ", "jo"}, {"ら", "ɾa"},
    {"り", "ɾʲi"}, {"る", "ɾɯ"}, {"れ", "ɾe"}, {"ろ", "ɾo"},
    {"ゎ", "βa"}, {"わ", "βa"}, {"ゐ", "i"}, {"ゑ", "e"},
    {"を", "o"}, {"ゔ", "vɯ"}, {"ゕ", "ka"}, {"ゖ", "ke"},
    {"ヷ", "va"}, {"ヸ", "vʲi"}, {"ヹ", "ve"}, {"ヺ", "vo"},
    {"いぇ", "je"}, {"うぃ", "βi"}, {"うぇ", "βe"}, {"うぉ", "βo"},
    {"きぇ", "kʲe"}, {"きゃ", "kʲa"}, {"きゅ", "kʲɨ"}, {"きょ", "kʲo"},
    {"ぎゃ", "ɡʲa"}, {"ぎゅ", "ɡʲɨ"}, {"ぎょ", "ɡʲo"}, {"くぁ", "kᵝa"},
    {"くぃ", "kᵝi"}, {"くぇ", "kᵝe"}, {"くぉ", "kᵝo"}, {"ぐぁ", "ɡᵝa"},
    {"ぐぃ", "ɡᵝi"}, {"ぐぇ", "ɡᵝe"}, {"ぐぉ", "ɡᵝo"}, {"しぇ", "ɕe"},
    {"しゃ", "ɕa"}, {"しゅ", "ɕɨ"}, {"しょ", "ɕo"}, {"じぇ", "ʥe"},
    {"じゃ", "ʥa"}, {"じゅ", "ʥɨ"}, {"じょ", "ʥo"}, {"ちぇ", "ʨe"},
    {"ちゃ", "ʨa"}, {"ちゅ", "ʨɨ"}, {"ちょ", "ʨo"}, {"ぢゃ", "ʥa"},
    {"ぢゅ", "ʥɨ"}, {"ぢょ", "ʥo"}, {"つぁ", "ʦa"}, {"つぃ", "ʦʲi"},
    {"つぇ", "ʦe"}, {"つぉ", "ʦo"}, {"てぃ", "tʲi"}, {"てゅ", "tʲɨ"},
    {"でぃ", "dʲi"}, {"でゅ", "dʲɨ"}, {"とぅ", "tɯ"}, {"どぅ", "dɯ"},
    {"にぇ", "ɲe"}, {"にゃ", "ɲa"}, {"にゅ", "ɲɨ"}, {"にょ", "ɲo"},
    {"ひぇ", "çe"}, {"ひゃ", "ça"}, {"ひゅ", "çɨ"}, {"ひょ", "ço"},
    {"びゃ", "bʲa"}, {"びゅ", "bʲɨ"}, {"びょ", "bʲo"}, {"ぴゃ", "pʲa"},
    {"ぴゅ", "pʲɨ"}, {"ぴょ", "pʲo"}, {"ふぁ", "ɸa"}, {"ふぃ", "ɸʲi"},
    {"ふぇ", "ɸe"}, {"ふぉ", "ɸo"}, {"ふゅ", "ɸʲɨ"}, {"ふょ", "ɸʲo"},
    {"みゃ", "mʲa"}, {"みゅ", "mʲɨ"}, {"みょ", "mʲo"}, {"りゃ", "ɾʲa"},
    {"りゅ", "ɾʲɨ"}, {"りょ", "ɾʲo"}, {"ゔぁ", "va"}, {"ゔぃ", "vʲi"},
    {"ゔぇ", "ve"}, {"ゔぉ", "vo"}, {"ゔゅ", "bʲɨ"}, {"ゔょ", "bʲo"},
    {"\u3002", "."}, {"\u3001", ","}, {"\uFF1F", "?"}, {"\uFF01", "!"},
    {"\u300C", "\u201C"}, {"\u300D", "\u201D"}, {"\u300E", "\u201C"}, {"\u300F", "\u201D"},
    {"\uFF1A", ":"}, {"\uFF1B", ";"}, {"\uFF08", "("}, {"\uFF09", ")"},
    {"\u300A", "("}, {"\u300B", ")"}, {"\u3010", "["}, {"\u3011", "]"},
    {"\u30FB", " "}, {"\uFF0C", ","}, {"\uFF5E", "\u2014"}, {"\u301C", "\u2014"},
    {"\u2014", "\u2014"}, {"\u00AB", "\u201C"}, {"\u00BB", "\u201D"}, {"\u309A", ""},
    {"\u3099", ""},
};

// The keys are stored in NFC, so a base letter plus a combining voicing mark finds the same row as
// the composed letter, provided the lookup normalises its key too, as kanaTableEntry does.
const std::unordered_map<std::string, std::string>& kanaTable() {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> t;
        for (const auto& [kana, phonemes] : kKanaRows) t.emplace(nfc(kana), phonemes);
        return t;
    }();
    return table;
}

// A set of characters compared under canonical equivalence.
class CharacterSet {
public:
    CharacterSet(std::initializer_list<const char*> members) {
        for (const char* m : members) members_.insert(nfc(m));
    }
    bool contains(std::string_view c) const { return members_.count(nfc(c)) != 0; }

private:
    std::unordered_set<std::string> members_;
};

const CharacterSet& smallKana() {
    static const CharacterSet set{"ゃ", "ゅ", "ょ", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ"};
    return set;
}

// Matched on the surface, because the kana table turns these marks into curly quotes, which
// makeTokensText does not test for.
const CharacterSet& openingMarks() {
    static const CharacterSet set{"「", "『", "«"};
    return set;
}

const CharacterSet& closingMarks() {
    static const CharacterSet set{"」", "』", "»"};
    return set;
}

// Punctuation before which a space may stand before "ʔ".
const CharacterSet& glottalPunctuation() {
    static const CharacterSet set{"!", "\"", ",", ".", ":", ";", "?", "»", "\u2014", "\u2026", "\u201D"};
    return set;
}

// Opening marks after "ʔ" that keep the space before them.
const CharacterSet& glottalOpenings() {
    static const CharacterSet set{"\"", "«", "\u201C"};
    return set;
}

// The two rows run in parallel: voicedKana finds a position in the first and reads the same
// position in the second, as in か to が. Both need the same order and length.
constexpr std::string_view kUnvoicedRow = "かきくけこさしすせそたちつてとはひふへほ";
constexpr std::string_view kVoicedRow = "がぎぐげござじずぜぞだぢづでどばびぶべぼ";

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string entryOrEmpty(std::string_view key) { return kanaTableEntry(key).value_or(std::string()); }

// The first scalar of UTF-8 text as its own string.
std::string firstScalar(std::string_view text) {
    const std::u32string scalars = decodeScalars(text);
    return scalars.empty() ? std::string() : utf8Of(scalars.substr(0, 1));
}

// Drops the last scalar.
std::string withoutLastScalar(std::string_view text) {
    std::u32string scalars = decodeScalars(text);
    if (!scalars.empty()) scalars.pop_back();
    return utf8Of(scalars);
}

std::string makeTokensText(const std::vector<Word>& words, const WordSet& dictionaryWords);

}  // namespace

void WordSet::insert(std::string_view word) { words_.insert(nfc(word)); }

bool WordSet::contains(std::string_view text) const { return !words_.empty() && words_.count(nfc(text)) != 0; }

std::optional<std::string> kanaTableEntry(std::string_view key) {
    const auto& table = kanaTable();
    const auto it = table.find(nfc(key));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Katakana U+30A1 to U+30F6 sit 0x60 above their hiragana, so ア (U+30A2) becomes あ (U+3042). The
// long vowel mark, the iteration marks and ヷ to ヺ lie outside that range and stay katakana, which
// is why later steps look for them in that form.
std::string katakanaToHiragana(std::string_view text) {
    std::u32string scalars = decodeScalars(text);
    for (char32_t& c : scalars)
        if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
    return utf8Of(scalars);
}

// Gives nullopt for text that is not one scalar after NFC and for kana outside the unvoiced row,
// those already voiced included.
std::optional<std::string> voicedKana(std::string_view kana) {
    const std::u32string unvoiced = decodeScalars(kUnvoicedRow);
    const std::u32string voiced = decodeScalars(kVoicedRow);
    const std::u32string c = decodeScalars(nfc(kana));
    if (c.size() != 1) return std::nullopt;
    const auto at = unvoiced.find(c[0]);
    if (at == std::u32string::npos) return std::nullopt;
    return utf8Of(voiced.substr(at, 1));
}

// Converts one kana by its neighbours; the order of the tests matters. For きゃ, the call for き sees
// a listed pair ahead and returns nothing, then the call for ゃ finds the pair behind it and
// returns "kʲa". An empty result can therefore mean that a neighbour carries the sound.
std::string kanaToPhoneme(const std::optional<std::string>& previous, const std::string& current,
                          const std::optional<std::string>& next) {
    const std::string c = nfc(current);
    if (c == "ゝ" || c == "ヽ") return previous ? entryOrEmpty(*previous) : std::string();
    if (c == "ゞ" || c == "ヾ") {
        if (!previous) return {};
        const auto voiced = voicedKana(*previous);
        return voiced ? entryOrEmpty(*voiced) : std::string();
    }
    if (c == "〃" || c == "々") return {};
    // The pair behind is tried before the pair ahead, so a kana that ends one pair is written even
    // if it could begin another.
    if (previous) {
        if (auto pair = kanaTableEntry(*previous + current)) return *pair;
    }
    if (next) {
        if (kanaTableEntry(current + *next)) return {};
        if (smallKana().contains(*next)) {
            if (c == "っ") return {};
            // A small kana with no listed pair replaces the vowel: ぬぁ takes "nɯ", drops "ɯ" and
            // adds "a", giving "na".
            return withoutLastScalar(entryOrEmpty(current)) + entryOrEmpty(*next);
        }
    }
    // No pair matched, so the call for the kana before has already added this vowel; writing it
    // here would double it.
    if (smallKana().contains(c)) return {};
    if (c == "ー") return "\u02D0";
    if (c == "っ") return "\u0294";
    // The nasal adapts to the sound that follows: さんぽ gives "sampo" because ぽ begins with "p", and
    // まんが gives "maŋɡa". Before a vowel, an unknown kana or the end of the word it is "ɴ".
    if (c == "ん") {
        const std::string following = next ? entryOrEmpty(*next) : std::string();
        if (following.empty()) return "\u0274";
        const std::string f = firstScalar(following);
        if (f == "m" || f == "p" || f == "b") return "m";
        if (f == "k" || f == "\u0261") return "\u014B";
        if (f == "\u0272" || f == "\u02A8" || f == "\u02A5") return "\u0272";
        if (f == "n" || f == "t" || f == "d" || f == "\u027E" || f == "z") return "n";
        return "\u0274";
    }
    return entryOrEmpty(c);
}

// ASCII passes through unchanged whatever its category, symbols are mapped from the surface, and
// kana words are read from `hira`. Non-ASCII words of other categories give an empty string, so an
// unknown word in kanji leaves no sound.
std::string wordToPhonemes(const Word& word) {
    if (isAscii(word.surface)) return word.surface;
    if (word.charType == kSymbolType) {
        std::string out;
        for (const std::string& c : characters(word.surface)) {
            const auto entry = kanaTableEntry(c);
            out += entry ? *entry : c;
        }
        return out;
    }
    if (word.charType != kKanaType) return {};
    const std::vector<std::string> chars = characters(word.hira);
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // Neighbours come from this word alone, so sounds adapt across a word boundary only if
        // makeTokensText merged the words first.
        const std::optional<std::string> previous = i > 0 ? std::optional<std::string>(chars[i - 1]) : std::nullopt;
        const std::optional<std::string> next =
            i + 1 < chars.size() ? std::optional<std::string>(chars[i + 1]) : std::nullopt;
        out += kanaToPhoneme(previous, chars[i], next);
    }
    return out;
}

// Drops spaces around "ʔ" so that the stop joins its neighbours: "a ʔ b" becomes "aʔb". Neighbours
// are read from the input, so dropping one space does not change the decision on the next.
std::string tidyGlottalStopSpacing(std::string_view text) {
    const std::vector<std::string> chars = characters(text);
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        if (c != " ") {
            out += c;
            continue;
        }
        const bool hasNext = i + 1 < chars.size();
        const bool hasPrevious = i > 0;
        // The space before the stop stays after punctuation, as in ", ʔ", and also when it opens
        // the text.
        if (hasNext && chars[i + 1] == "\u0294" && hasPrevious && !glottalPunctuation().contains(chars[i - 1])) continue;
        // A space after the stop is dropped at the end of the text too; it stays only before an
        // opening quote.
        if (hasPrevious && chars[i - 1] == "\u0294" && (!hasNext || !glottalOpenings().contains(chars[i + 1]))) continue;
        out += c;
    }
    return out;
}

std::string phonemes(const std::vector<JapaneseTokenizer::Word>& words, const WordSet& dictionaryWords) {
    std::vector<Word> converted;
    converted.reserve(words.size());
    for (const auto& w : words) {
        // Pronunciation first, then kana, then the surface, so a word without a reading is still
        // tried as written.
        const std::string& reading = !w.pron.empty() ? w.pron : !w.kana.empty() ? w.kana : w.surface;
        // Words the dictionary knows, and unknown katakana, become kKanaType so that
        // wordToPhonemes reads `hira`; other unknown words keep their category.
        const bool isDictionaryWord = !w.isUnknown;
        converted.push_back(Word{w.surface, katakanaToHiragana(reading),
                                 isDictionaryWord || w.charType == kKatakanaType ? kKanaType : w.charType});
    }
    const std::string joined = makeTokensText(converted, dictionaryWords);
    // Runs of spaces collapse to one, the ends lose theirs.
    std::string collapsed;
    std::size_t i = 0;
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < joined.size() && joined[i] != ' ') ++i;
        if (i > start) {
            if (!collapsed.empty()) collapsed += ' ';
            collapsed.append(joined, start, i - start);
        }
    }
    // Parentheses change only now, because makeTokensText needs the ASCII forms to place spaces,
    // yet before the tidying, which looks for guillemets. Comparing bytes works since an ASCII
    // byte is never part of a longer UTF-8 sequence.
    std::string bracketed;
    for (const char c : collapsed) {
        if (c == '(')
            bracketed += "«";
        else if (c == ')')
            bracketed += "»";
        else
            bracketed += c;
    }
    return tidyGlottalStopSpacing(bracketed);
}

namespace {

std::string makeTokensText(const std::vector<Word>& words, const WordSet& dictionaryWords) {
    // Groups: the longest run of words of one category whose surfaces form a listed word.
    std::vector<Word> merged;
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t j = i + 1;
        while (j < words.size() && words[j].charType == words[i].charType) ++j;
        std::size_t groupEnd = i + 1;
        if (dictionaryWords.size() > 0) {
            // Longest span first: with A, B, C in one run and only AB listed, ABC fails, AB
            // matches, and C then starts a group of its own. With no match the group is a single
            // word.
            for (std::size_t end = j; end > i; --end) {
                std::string span;
                for (std::size_t k = i; k < end; ++k) span += words[k].surface;
                if (dictionaryWords.contains(span)) {
                    groupEnd = end;
                    break;
                }
            }
        }
        // Merged readings are joined without a gap, so kanaToPhoneme sees across the old word
        // borders.
        Word word{{}, {}, words[i].charType};
        for (std::size_t k = i; k < groupEnd; ++k) {
            word.surface += words[k].surface;
            word.hira += words[k].hira;
        }
        merged.push_back(std::move(word));
        i = groupEnd;
    }
    std::vector<Token> tokens;
    for (const Word& word : merged) {
        const std::string t = wordToPhonemes(word);
        // An opening mark stands directly against what follows and asks the token before it for a
        // space.
        if (openingMarks().contains(word.surface) || t == "(" || t == "[") {
            if (!tokens.empty()) tokens.back().space = true;
            tokens.push_back({t, false});
        } else if (closingMarks().contains(word.surface) || t == "]" || t == ")" || t == "." || t == "," ||
                   t == "?" || t == "!" || t == ":") {
            // Closing marks and punctuation take back the space of the token before them: "neko"
            // and "." join as "neko. ".
            if (!tokens.empty()) tokens.back().space = false;
            tokens.push_back({t, true});
        } else if (t == " ") {
            // A space word asks for no further space; doubling with the token before it is
            // collapsed in phonemes.
            tokens.push_back({" ", false});
        } else {
            tokens.push_back({t, true});
        }
    }
    std::string out;
    for (const Token& token : tokens) {
        out += token.surface;
        if (token.space) out += ' ';
    }
    return out;
}

}  // namespace

}  // namespace vocalith::JapaneseCutlet
