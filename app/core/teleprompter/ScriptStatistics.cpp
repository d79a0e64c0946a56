/*
 * Measures a script's text for display and for enabling the Start button. Both scans convert UTF-8
 * to UTF-16 and ask ICU for the White_Space property; statisticsLine feeds the word count into
 * spokenMinutes.
 */
#include "app/core/teleprompter/ScriptStatistics.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace ostrel {

std::size_t wordCount(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return 0;
    characters->setText(unicode);
    std::size_t words = 0;
    bool inWord = false;
    for (int32_t start = characters->first(); start != icu::BreakIterator::DONE && start < unicode.length();
         start = characters->next()) {
        bool space = u_hasBinaryProperty(unicode.char32At(start), UCHAR_WHITE_SPACE);
        // A word counts at its first character, when the scan leaves white space: "a  b" counts at
        // a and at b, giving 2.
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

long spokenMinutes(std::size_t words) {
    long minutes = std::lround(static_cast<double>(words) / 140.0);
    // 350 words are 2.5 minutes and round to 3; 0 words round to 0 and are raised to 1.
    return minutes < 1 ? 1 : minutes;
}

std::string statisticsLine(std::string_view text) {
    auto words = wordCount(text);
    return std::to_string(words) + " words · about " + std::to_string(spokenMinutes(words)) + " min spoken";
}

bool hasContent(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // moveIndex32 steps by whole code points, so a surrogate pair isn't split.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
        if (!u_hasBinaryProperty(unicode.char32At(i), UCHAR_WHITE_SPACE)) return true;
    return false;
}

}  // namespace ostrel
