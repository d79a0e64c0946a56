/*
 * Tidies one utterance in a single pass: trim, upper-case the start, and close the sentence if it
 * has no ending yet. The work is done on UTF-16 text from ICU, stepping by whole code points.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronTerminalPunctuation.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vocalith {

std::string applyTerminalPunctuation(std::string_view text, const std::optional<std::string>& languageCode) {
    const icu::UnicodeString whole =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The end is exclusive, and moveIndex32 steps over a surrogate pair as one, so trimming cannot
    // split a character.
    std::int32_t start = 0, end = whole.length();
    while (start < end && u_isUWhiteSpace(whole.char32At(start))) start = whole.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(whole.char32At(whole.moveIndex32(end, -1)))) end = whole.moveIndex32(end, -1);
    if (start == end) return std::string(text);
    const icu::UnicodeString trimmed(whole, start, end - start);

    // The first user-perceived character, upper-cased as a whole.
    std::int32_t firstEnd = trimmed.moveIndex32(0, 1);
    // If ICU has no break iterator, firstEnd stays at one code point. Otherwise "e" followed by a
    // combining accent is taken as one character.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        characters->setText(trimmed);
        if (const auto next = characters->following(0); next != icu::BreakIterator::DONE) firstEnd = next;
    }
    // Upper-casing may lengthen the text ("ß" becomes "SS"), so the result is joined from two
    // parts. The root locale keeps "i" to "I" for every language.
    icu::UnicodeString first(trimmed, 0, firstEnd);
    first.toUpper(icu::Locale::getRoot());
    icu::UnicodeString result = first + icu::UnicodeString(trimmed, firstEnd);

    const UChar32 last = trimmed.char32At(trimmed.moveIndex32(trimmed.length(), -1));
    std::string out;
    switch (last) {
        case U'.': case U'!': case U'?': case U'\u3002': case U'\uFF01': case U'\uFF1F': case U'\u2026':
            return result.toUTF8String(out);
        default:
            break;
    }
    // " hello " with "en" becomes "Hello."; "zh-CN" matches the prefix and gets the ideographic
    // full stop.
    const bool cjk = languageCode && (languageCode->rfind("zh", 0) == 0 || languageCode->rfind("ja", 0) == 0);
    result.toUTF8String(out);
    out += cjk ? "\u3002" : ".";
    return out;
}

}  // namespace vocalith
