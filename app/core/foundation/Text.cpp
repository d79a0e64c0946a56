/*
 * Cuts and trims UTF-8 text by Unicode rules with ICU. The two functions share no state: one
 * converts to UTF-16 to find character boundaries, the other walks the original bytes and copies
 * out a slice.
 */
#include "app/core/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include <memory>

namespace ostrel {

std::string prefixCharacters(std::string_view text, std::size_t count) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = unicode.length();
    // Positions here count UTF-16 units, not characters. Without an iterator `end` stays at the
    // full length and the whole text is returned; a count of 0 leaves it at 0.
    if (U_SUCCESS(status)) {
        characters->setText(unicode);
        end = characters->first();
        for (std::size_t i = 0; i < count; ++i) {
            int32_t next = characters->next();
            if (next == icu::BreakIterator::DONE) break;
            end = next;
        }
    }
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t begin = 0, end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        // A negative `c` marks ill-formed UTF-8, which ends the trimming and stays in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace ostrel
