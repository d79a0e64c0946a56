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

}  // namespace ostrel
