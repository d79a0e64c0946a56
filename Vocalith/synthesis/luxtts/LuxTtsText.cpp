/*
 * Cuts UTF-8 text into grapheme clusters, answers questions of case, letter and set membership
 * about one cluster, and folds accented Latin text to ASCII. Segmentation and case mapping go
 * through ICU's UTF-16 strings and back, while the tests on a single code point decode the UTF-8
 * bytes directly. Case mapping uses the root locale, so results do not change with the machine's
 * language settings. The only thing that changes between calls is one break iterator per thread,
 * which is given its text afresh on each use.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith::luxtts {

namespace {

icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The scalars of one character; a single one when `single` is set.
bool single(std::string_view character, UChar32& c) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(character.data());
    const auto length = static_cast<std::int32_t>(character.size());
    std::int32_t i = 0;
    // U8_NEXT reads its first byte without a bounds check, so empty input has to leave before it.
    if (length == 0) return false;
    U8_NEXT(s, i, length, c);
    // The first code point must use up every byte, and c is negative for malformed UTF-8. A
    // precomposed é (2 bytes) ends at i = 2 and passes; e plus U+0301 (3 bytes) stops at i = 1 and
    // fails.
    return i == length && c >= 0;
}

bool anyCased(const icu::UnicodeString& u) {
    // moveIndex32 steps by code point, so a surrogate pair is tested once and never as two halves.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (u_hasBinaryProperty(u.char32At(i), UCHAR_CASED)) return true;
    return false;
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
    const auto u = utf16(text);
    // An iterator holds its text and position, so threads cannot share one; keeping one per thread
    // avoids building it on each call.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) std::abort();
        return b;
    }();
    it->setText(u);
    std::vector<std::string> out;
    int32_t start = it->first();
    // next() returns the end of the current cluster, which is the start of the following one.
    // Empty text gives DONE at once and an empty result.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(utf8(u.tempSubStringBetween(start, end)));
    return out;
}

std::string lowercased(std::string_view text) { return utf8(utf16(text).toLower(icu::Locale::getRoot())); }
std::string uppercased(std::string_view text) { return utf8(utf16(text).toUpper(icu::Locale::getRoot())); }

bool isUppercase(std::string_view character) {
    UChar32 c;
    if (single(character, c)) return u_hasBinaryProperty(c, UCHAR_UPPERCASE);
    const auto u = utf16(character);
    // Equality alone would also pass characters without case: 1 plus a combining accent equals its
    // upper-cased form, but anyCased rejects it.
    return !character.empty() && uppercased(character) == character && anyCased(u);
}

bool isLowercase(std::string_view character) {
    UChar32 c;
    if (single(character, c)) return u_hasBinaryProperty(c, UCHAR_LOWERCASE);
    const auto u = utf16(character);
    return !character.empty() && lowercased(character) == character && anyCased(u);
}

bool isLetter(std::string_view character) {
    if (character.empty()) return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(character.data());
    std::int32_t i = 0;
    UChar32 c;
    // Decoding stops after the first code point, so a letter followed by combining marks still
    // counts as a letter.
    U8_NEXT(s, i, static_cast<std::int32_t>(character.size()), c);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isOneOf(std::string_view character, std::u32string_view set) {
    UChar32 c;
    return single(character, c) && set.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

std::string foldToAscii(std::string_view text) {
    static constexpr std::array<std::pair<char32_t, std::string_view>, 15> kUndecomposed = {{
        {U'\u00DF', "ss"}, {U'\u00E6', "ae"}, {U'\u00C6', "AE"}, {U'\u00F8', "o"}, {U'\u00D8', "O"},
        {U'\u0153', "oe"}, {U'\u0152', "OE"}, {U'\u0142', "l"}, {U'\u0141', "L"}, {U'\u0111', "d"},
        {U'\u0110', "D"}, {U'\u00FE', "th"}, {U'\u00DE', "Th"}, {U'\u00F0', "d"}, {U'\u0131', "i"}}};
    // Pure ASCII has nothing to fold and skips the normalizer.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    std::u32string out;
    for (const char32_t c : decodeScalars(text)) {
        if (c < 0x80) {
            out += c;
            continue;
        }
        if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) continue;  // an accent written apart
        const auto fixed = std::find_if(kUndecomposed.begin(), kUndecomposed.end(), [&](const auto& p) { return p.first == c; });
        if (fixed != kUndecomposed.end()) {
            out += decodeScalars(fixed->second);
            continue;
        }
        std::u32string plain;
        if (U_SUCCESS(status)) {
            // Each character has its own status: if one fails to decompose, plain stays empty and
            // that character is kept as it was.
            UErrorCode err = U_ZERO_ERROR;
            const auto decomposed = nfkd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), err);
            for (int32_t i = 0; U_SUCCESS(err) && i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
                const UChar32 d = decomposed.char32At(i);
                if (u_charType(d) != U_NON_SPACING_MARK) plain += static_cast<char32_t>(d);
            }
        }
        // The decomposition is used only if all of it is ASCII letters: é leaves "e" and the
        // ligature ﬁ leaves "fi", while a Cyrillic letter stays itself.
        const bool asciiLetters = !plain.empty() && std::all_of(plain.begin(), plain.end(), [](char32_t d) {
            return (d >= U'a' && d <= U'z') || (d >= U'A' && d <= U'Z');
        });
        // The source must be a decimal digit itself. Full-width ３ becomes 3, but ², which also
        // decomposes to a digit, is of another category and stays.
        const bool asciiDigit = plain.size() == 1 && plain[0] >= U'0' && plain[0] <= U'9' &&
                                u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
        if (asciiLetters || asciiDigit)
            out += plain;
        else
            out += c;
    }
    return utf8Of(out);
}

}  // namespace vocalith::luxtts
