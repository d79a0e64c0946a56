/*
 * Turns Japanese text into phonemes by preparing it, splitting it into words and passing those to
 * JapaneseCutlet. phonemize trims the text and calls prepareJapaneseText, which rewrites a few
 * characters, applies NFKC and only then replaces digit runs through readJapaneseNumber. The
 * number readers split a number into groups of four digits and build each reading from one shared
 * table, where irregular forms have their own rows. The constructors load the dictionary and the
 * word list, which phonemize then uses under a lock.
 */
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"

#include <unicode/uchar.h>

#include <array>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseText.h"

namespace vocalith {

namespace {

using japanese::characters;
using japanese::nfc;
using japanese::nfkc;

// True for decimal digits of any script, so the wave dash tests also accept fullwidth digits that
// NFKC has not yet made ASCII.
bool isDecimal(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_DECIMAL; }

bool isWhiteSpace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Digit strings to hiragana readings (apart from "ゼロ").
const std::unordered_map<std::string, std::string>& numberReadings() {
    // The irregular hundreds and thousands have rows of their own. "01000" is a special key for
    // "いっせん", the form readFour uses for a thousand inside a longer number.
    static const std::unordered_map<std::string, std::string> table{
        {".", "てん"},        {"0", "ゼロ"},     {"1", "いち"},       {"2", "に"},
        {"3", "さん"},        {"4", "よん"},     {"5", "ご"},         {"6", "ろく"},
        {"7", "なな"},        {"8", "はち"},     {"9", "きゅう"},     {"10", "じゅう"},
        {"100", "ひゃく"},    {"1000", "せん"},  {"10000", "まん"},   {"100000000", "おく"},
        {"300", "さんびゃく"}, {"600", "ろっぴゃく"}, {"800", "はっぴゃく"}, {"3000", "さんぜん"},
        {"8000", "はっせん"}, {"01000", "いっせん"},
    };
    return table;
}

// A key with no row reads as an empty string.
std::string R(std::string_view key) {
    const auto& table = numberReadings();
    const auto it = table.find(std::string(key));
    return it == table.end() ? std::string() : it->second;
}

std::string R(char digit) { return R(std::string_view(&digit, 1)); }

std::string readTwo(char d0, char d1) {
    if (d0 == '0') return R(d1);
    if (d0 == '1' && d1 == '0') return R("10");
    if (d0 == '1') return R("10") + R(d1);
    if (d1 == '0') return R(d0) + R("10");
    return R(d0) + R("10") + R(d1);
}

// Expects a first digit other than 0, which the callers ensure by stripping zeros or testing the
// digit. 305 takes "さんびゃく" from its own row, skips the tens and adds "ご".
std::string readThree(std::string_view d) {
    std::string out;
    switch (d[0]) {
        case '1': out = R("100"); break;
        case '3': out = R("300"); break;
        case '6': out = R("600"); break;
        case '8': out = R("800"); break;
        default: out = R(d[0]) + R("100");
    }
    if (d[1] != '0')
        out += readTwo(d[1], d[2]);
    else if (d[2] != '0')
        out += R(d[2]);
    return out;
}

// A group of four digits; `whole` when it is the entire number (a lone thousand reads "せん",
// inside a longer number "いっせん").
std::string readFour(std::string_view d, bool whole) {
    // Must come before the zeros are stripped: four zeros would leave an empty view with no digit
    // to read.
    if (d == "0000") return {};
    while (!d.empty() && d[0] == '0') d.remove_prefix(1);
    if (d.size() == 3) return readThree(d);
    if (d.size() == 2) return readTwo(d[0], d[1]);
    if (d.size() == 1) return R(d[0]);
    std::string out;
    switch (d[0]) {
        case '1': out = whole ? R("1000") : R("01000"); break;
        case '3': out = R("3000"); break;
        case '8': out = R("8000"); break;
        default: out = R(d[0]) + R("1000");
    }
    if (d[1] != '0')
        out += readThree(d.substr(1));
    else if (d.substr(2) != "00")
        out += readTwo(d[2], d[3]);
    return out;
}

// Handles five to nine digits by splitting off the last four. 100005000 gives head 10000 and tail
// 5000: "いち" and "おく" for the first digit, no "まん" since the other four are zeros, then "ごせん".
std::string readLong(std::string_view d) {
    const std::string_view head = d.substr(0, d.size() - 4), tail = d.substr(d.size() - 4);
    std::string out;
    switch (head.size()) {
        case 1: out = R(head[0]) + R("10000"); break;
        case 2: out = readTwo(head[0], head[1]) + R("10000"); break;
        case 3: out = readThree(head) + R("10000"); break;
        case 4: out = readFour(head, false) + R("10000"); break;
        default: {
            const std::string_view rest = head.substr(1);
            out = R(head[0]) + R("100000000") + readFour(rest, false);
            if (rest != "0000") out += R("10000");
        }
    }
    return out + readFour(tail, false);
}

// Small katakana extensions (U+31F0–U+31FF) to their full-size letters.
const std::unordered_map<std::string, std::string>& smallKatakanaExtensionMap() {
    static const std::unordered_map<std::string, std::string> table{
        {"ㇰ", "ク"}, {"ㇱ", "シ"}, {"ㇲ", "ス"}, {"ㇳ", "ト"}, {"ㇴ", "ヌ"}, {"ㇵ", "ハ"}, {"ㇶ", "ヒ"}, {"ㇷ", "フ"},
        {"ㇸ", "ヘ"}, {"ㇹ", "ホ"}, {"ㇺ", "ム"}, {"ㇻ", "ラ"}, {"ㇼ", "リ"}, {"ㇽ", "ル"}, {"ㇾ", "レ"}, {"ㇿ", "ロ"},
    };
    return table;
}

// The one scalar of a character, or none when it has several.
std::optional<char32_t> singleScalar(std::string_view character) {
    const std::u32string s = decodeScalars(character);
    if (s.size() != 1) return std::nullopt;
    return s[0];
}

}  // namespace

std::string readJapaneseNumber(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c != ',') digits += c;
    if (digits.empty()) return {};
    // Ten digits or more are read one by one, leading zeros included; readLong covers nine at
    // most. The zeros count towards the length, so this test comes before they are stripped.
    if (digits.size() >= 10) {
        std::string out;
        for (const char c : digits) out += R(c);
        return out;
    }
    // Leading zeros go but the last digit stays: 007 reads as 7, and 000 as "ゼロ".
    std::string_view d = digits;
    while (d.size() > 1 && d[0] == '0') d.remove_prefix(1);
    switch (d.size()) {
        case 1: return R(d[0]);
        case 2: return readTwo(d[0], d[1]);
        case 3: return readThree(d);
        case 4: return readFour(d, true);
        default: return readLong(d);
    }
}

// Collects runs of halfwidth katakana and normalises each run as a whole, so ｶ followed by ﾞ
// composes into ガ. Other characters do not go through NFKC.
std::string normalizeJapaneseText(std::string_view text) {
    const std::u32string scalars = decodeScalars(text);
    std::string out;
    std::u32string pending;
    const auto flush = [&] {
        if (pending.empty()) return;
        out += nfkc(utf8Of(pending));
        pending.clear();
    };
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (c >= 0xFF61 && c <= 0xFF9F) {
            pending.push_back(c);
        } else if (c == 0xFF5E && i + 1 < scalars.size() && isDecimal(static_cast<UChar32>(scalars[i + 1]))) {
            flush();
            out += "\u301C";
        } else {
            flush();
            appendUtf8(out, c);
        }
    }
    flush();
    return out;
}

// The first pass rewrites single characters, the second reads digit runs: "3～5" becomes "3から5" and
// then " さんから ご".
std::string prepareJapaneseText(std::string_view text) {
    const std::vector<std::string> chars = characters(text);
    std::string first;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string c = nfc(chars[i]);
        // Tested before NFKC, which would turn the fullwidth tilde into an ASCII one and hide it
        // from this check.
        if (c == "\u301C" || c == "\uFF5E") {
            const auto next = i + 1 < chars.size() ? singleScalar(chars[i + 1]) : std::nullopt;
            if (next && isDecimal(static_cast<UChar32>(*next))) {
                first += "から";
                continue;
            }
        }
        const auto& small = smallKatakanaExtensionMap();
        const auto it = small.find(c);
        first += it != small.end() ? it->second : chars[i];
    }
    std::string out, buffer;
    const auto flush = [&] {
        if (buffer.empty()) return;
        out += ' ';
        out += readJapaneseNumber(buffer);
        buffer.clear();
    };
    for (const std::string& c : characters(nfkc(first))) {
        if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') {
            buffer += c;
        } else {
            flush();
            out += c;
        }
    }
    // A number at the very end has no later character to flush it.
    flush();
    return out;
}

JapaneseCutlet::WordSet parseJapaneseWordList(std::string_view text) {
    JapaneseCutlet::WordSet words;
    const std::u32string scalars = decodeScalars(text);
    std::size_t i = 0;
    // Each newline character ends a line, so the gap between CR and LF is a line of no length and
    // adds nothing.
    while (i <= scalars.size()) {
        std::size_t end = i;
        while (end < scalars.size() && !isNewline(scalars[end])) ++end;
        if (end > i) {
            std::size_t a = i, b = end;
            while (a < b && isHorizontalSpace(scalars[a])) ++a;
            while (b > a && isHorizontalSpace(scalars[b - 1])) --b;
            words.insert(utf8Of(scalars.substr(a, b - a)));
        }
        i = end + 1;
    }
    return words;
}

namespace {

// Rejects malformed UTF-8 instead of repairing it, and returns a copy because the view is tied to
// the file object, which is released here.
std::string readWordList(const std::filesystem::path& path) {
    const auto file = JapaneseMappedFile::open(path);
    const std::string_view bytes = file->bytes();
    if (!allScalars(bytes, [](UChar32) { return true; }))
        throw std::filesystem::filesystem_error("read", path, std::make_error_code(std::errc::illegal_byte_sequence));
    return std::string(bytes);
}

}  // namespace

// The tokenizer is declared before the word list and so is built first: a bad dictionary file is
// reported before the list is opened.
JapaneseG2P::JapaneseG2P(const std::filesystem::path& directory)
    : tokenizer_(std::make_shared<const JapaneseMecabDictionary>(directory)),
      dictionaryWords_(parseJapaneseWordList(readWordList(directory / "ja_words.txt"))) {}

JapaneseG2P::JapaneseG2P(std::shared_ptr<const JapaneseMecabDictionary> dictionary, std::string_view wordListText)
    : tokenizer_(std::move(dictionary)), dictionaryWords_(parseJapaneseWordList(wordListText)) {}

std::string JapaneseG2P::phonemize(std::string_view text) {
    const std::lock_guard lock(mutex_);
    const std::u32string scalars = decodeScalars(text);
    std::size_t a = 0, b = scalars.size();
    while (a < b && isWhiteSpace(static_cast<UChar32>(scalars[a]))) ++a;
    while (b > a && isWhiteSpace(static_cast<UChar32>(scalars[b - 1]))) --b;
    if (a == b) throw KokoroAneError::inputProcessingFailed("Japanese G2P received empty text.");
    const std::string prepared = prepareJapaneseText(utf8Of(scalars.substr(a, b - a)));
    const std::string result = JapaneseCutlet::phonemes(tokenizer_.tokenize(prepared), dictionaryWords_);
    // Text that is not blank can still end up here: unknown non-ASCII words outside the kana,
    // katakana and symbol categories convert to nothing.
    if (result.empty())
        throw KokoroAneError::inputProcessingFailed("Japanese G2P produced no phonemes for '" + std::string(text) + "'.");
    return result;
}

}  // namespace vocalith
