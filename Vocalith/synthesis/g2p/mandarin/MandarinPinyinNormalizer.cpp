#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::MandarinPinyinNormalizer {

namespace {

struct Marked {
    const char* base;
    int tone;  // 0: the letter carries no tone
};

// Every tone-marked letter pinyin uses, by its precomposed scalar; plain "ü" only changes spelling.
const std::unordered_map<char32_t, Marked>& toneMarkTable() {
    static const std::unordered_map<char32_t, Marked> table = [] {
        const std::array<std::pair<char32_t, Marked>, 29> entries{{
            {U'ā', {"a", 1}}, {U'á', {"a", 2}}, {U'ǎ', {"a", 3}}, {U'à', {"a", 4}},
            {U'ē', {"e", 1}}, {U'é', {"e", 2}}, {U'ě', {"e", 3}}, {U'è', {"e", 4}},
            {U'ü', {"v", 0}}, {U'ǹ', {"n", 4}},
            {U'ī', {"i", 1}}, {U'í', {"i", 2}}, {U'ǐ', {"i", 3}}, {U'ì', {"i", 4}},
            {U'ō', {"o", 1}}, {U'ó', {"o", 2}}, {U'ǒ', {"o", 3}}, {U'ò', {"o", 4}},
            {U'ń', {"n", 2}}, {U'\u1E3F', {"m", 2}},
            {U'ū', {"u", 1}}, {U'ú', {"u", 2}}, {U'ǔ', {"u", 3}}, {U'ù', {"u", 4}},
            {U'ǖ', {"v", 1}}, {U'ǘ', {"v", 2}}, {U'ǚ', {"v", 3}}, {U'ǜ', {"v", 4}},
            {U'ň', {"n", 3}},
        }};
        return std::unordered_map<char32_t, Marked>(entries.begin(), entries.end());
    }();
    return table;
}

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFCInstance(status);
    }();
    return *instance;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whether every scalar is a character of its own: then a scalar can be looked up directly, since
// only scalars that join their neighbours (marks, joiners, prepended signs) make larger clusters.
bool scalarsAreCharacters(std::string_view text) {
    return allScalars(text, [](UChar32 c) {
        switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
        case U_GCB_PREPEND:
            return false;
        default:
            return true;
        }
    });
}

// The one scalar a character stands for under canonical equivalence, or none.
std::optional<char32_t> composedScalar(const icu::UnicodeString& character) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc().normalize(character, status);
    if (U_FAILURE(status) || composed.length() == 0) return std::nullopt;
    const UChar32 first = composed.char32At(0);
    if (composed.length() != U16_LENGTH(first)) return std::nullopt;
    return static_cast<char32_t>(first);
}

// Calls `visit(scalar, utf8)` for each character of `text`, `scalar` being the character's
// composed form when it has one (else none) and `utf8` the character as written.
template <class F>
void forEachCharacter(std::string_view text, F&& visit) {
    if (scalarsAreCharacters(text)) {
        forEachScalar(text, [&](UChar32 c) {
            const char32_t scalar = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
            std::string bytes;
            appendUtf8(bytes, scalar);
            return visit(std::optional<char32_t>(scalar), bytes);
        });
        return;
    }
    const icu::UnicodeString u = synthesis::fromUtf8(text);
    for (const auto& [start, end] : synthesis::graphemes(u)) {
        const icu::UnicodeString piece(u, start, end - start);
        if (!visit(composedScalar(piece), synthesis::toUtf8(piece))) return;
    }
}

}  // namespace

Syllable normalize(std::string_view pinyin) {
    if (isAscii(pinyin)) return Syllable(std::string(pinyin), 5, false, false);
    const auto& table = toneMarkTable();
    std::string base;
    base.reserve(pinyin.size());
    int tone = 5;
    forEachCharacter(pinyin, [&](std::optional<char32_t> scalar, const std::string& bytes) {
        const auto found = scalar ? table.find(*scalar) : table.end();
        if (found == table.end()) {
            base += bytes;
        } else {
            base += found->second.base;
            if (found->second.tone != 0) tone = found->second.tone;
        }
        return true;
    });
    return Syllable(std::move(base), tone, false, false);
}

std::optional<Syllable> parseDigitForm(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view letters;
    if (isAscii(text)) {
        letters = text.substr(0, text.size() - 1);
    } else {
        // The last character must be a digit on its own: a digit with a mark on it is not one.
        const icu::UnicodeString u = synthesis::fromUtf8(text);
        const auto characters = synthesis::graphemes(u);
        if (characters.empty() || characters.back().second - characters.back().first != 1) return std::nullopt;
        letters = text.substr(0, text.size() - 1);
    }
    const char digit = text.back();
    if (digit < '1' || digit > '5') return std::nullopt;

    std::string base;
    if (isAscii(letters)) {
        for (const char c : letters) {
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower < 'a' || lower > 'z') return std::nullopt;
            base += lower;
        }
    } else {
        icu::UnicodeString lowered = synthesis::fromUtf8(letters);
        lowered.toLower(icu::Locale::getRoot());
        bool valid = true;
        forEachCharacter(synthesis::toUtf8(lowered), [&](std::optional<char32_t> scalar, const std::string&) {
            if (scalar == U'ü') {
                base += 'v';
            } else if (scalar && *scalar >= U'a' && *scalar <= U'z') {
                base += static_cast<char>(*scalar);
            } else {
                valid = false;
            }
            return valid;
        });
        if (!valid) return std::nullopt;
    }
    if (base.empty()) return std::nullopt;
    return Syllable(std::move(base), digit - '0', false, false);
}

}  // namespace vocalith::MandarinPinyinNormalizer
