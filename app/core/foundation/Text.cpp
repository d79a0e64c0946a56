#include "app/core/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace ostrel {

std::string prefixCharacters(std::string_view text, std::size_t count) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = unicode.length();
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
    auto isSpace = [](UChar32 c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x85 || u_charType(c) == U_SPACE_SEPARATOR ||
               u_charType(c) == U_LINE_SEPARATOR || u_charType(c) == U_PARAGRAPH_SEPARATOR;
    };
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !isSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace ostrel
