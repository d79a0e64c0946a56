/*
 * Classifies and trims UTF-8 vocabulary pieces with ICU character properties. The predicates hand
 * a per-scalar test to allScalars, while trimming and the first-letter check decode in place.
 * Apart from lowercased, which builds a new string, the text functions return views into the
 * caller's buffer, so that buffer must outlive the result.
 */
#include "Vocalith/recognition/asr/chunking/PieceText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith::piece_text {

namespace {
constexpr std::string_view boundaryMarker = "\u2581";

// ICU decoding yields a negative value for malformed UTF-8; the sign check keeps that out of the
// property lookup and makes it count as not punctuation.
bool isPunctuation(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }
bool isPunctuationOrSymbol(UChar32 c) { return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }
bool isTrimmable(UChar32 c) { return c == '\t' || isPunctuation(c) || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }
}  // namespace

bool beginsWord(std::string_view piece) { return piece.starts_with(boundaryMarker) || piece.starts_with(' '); }

// Strips at most one boundary, so a second space or marker stays in the piece.
std::string_view withoutBoundary(std::string_view piece) {
    if (piece.starts_with(boundaryMarker)) return piece.substr(boundaryMarker.size());
    if (piece.starts_with(' ')) return piece.substr(1);
    return piece;
}

bool isPunctuationOrSymbolOnly(std::string_view piece) {
    return !piece.empty() && allScalars(piece, isPunctuationOrSymbol);
}

bool hasWordCharacter(std::string_view piece) { return !allScalars(piece, isPunctuationOrSymbol); }

std::string lowercased(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).toLower().toUTF8String(out);
    return out;
}

std::string_view trimPunctuationAndSpaces(std::string_view text) {
    std::int32_t begin = 0;
    const auto n = std::int32_t(text.size());
    while (begin < n) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(text.data(), next, n, c);
        // begin moves only after the test, so the first kept scalar, or a malformed byte, stays in
        // the result.
        if (!isTrimmable(c)) break;
        begin = next;
    }
    std::int32_t end = n;
    // Stopping at begin leaves an all-punctuation text empty. For "¡Hola, " begin is 2 and end
    // falls from 8 to 6, giving "Hola".
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), 0, previous, c);
        if (!isTrimmable(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

bool firstIsLetter(std::string_view text) {
    if (text.empty()) return false;
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
    return c >= 0 && u_isalpha(c);
}

}  // namespace vocalith::piece_text
