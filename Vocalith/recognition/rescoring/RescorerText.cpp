/*
 * Provides low-level UTF-8 text helpers: character boundaries, the first code point, printf-style
 * formatting and splitting at spaces. Positions are byte offsets, while a character means a
 * grapheme cluster as ICU finds it. Both boundary functions go through one helper that lends them
 * a per-thread ICU iterator, or a null one if ICU cannot supply it, and they then treat each byte
 * as a character. The remaining functions keep no state.
 */
#include "Vocalith/recognition/rescoring/RescorerText.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace vocalith::rescoring {

namespace {

// Runs `walk` with the thread's grapheme-cluster iterator set on `text`, or with none when ICU's
// data is missing (then every byte is its own character).
template <class Walk>
auto withCharacterBreaks(std::string_view text, Walk walk) {
    UErrorCode status = U_ZERO_ERROR;
    // Creating an iterator is costly and one cannot be shared between threads, so each thread
    // keeps its own. Creation runs once per thread, so later calls see a failure only through the
    // null pointer, not through status. A walk must not call back into this helper, which would
    // reset the iterator's text.
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        if (ut) utext_close(ut);
        return walk(static_cast<icu::BreakIterator*>(nullptr));
    }
    breaks->setText(ut, status);
    // The walk has to finish before the UText closes, because the iterator reads through it. Only
    // the computed result may leave, not the iterator.
    auto result = walk(breaks.get());
    utext_close(ut);
    return result;
}

}  // namespace

// The list starts with 0 and ends with the byte length, so it has one entry more than there are
// characters: "abc" gives 0, 1, 2, 3, and empty text gives just 0.
std::vector<int> characterBoundaries(std::string_view text) {
    std::vector<int> boundaries{0};
    if (text.empty()) return boundaries;
    return withCharacterBreaks(text, [&](icu::BreakIterator* breaks) {
        if (!breaks) {
            for (int i = 1; i <= static_cast<int>(text.size()); ++i) boundaries.push_back(i);
            return std::move(boundaries);
        }
        for (std::int32_t b = breaks->next(); b != icu::BreakIterator::DONE; b = breaks->next()) boundaries.push_back(b);
        if (boundaries.back() != static_cast<int>(text.size())) boundaries.push_back(static_cast<int>(text.size()));
        return std::move(boundaries);
    });
}

// Returns the byte offset where the last count characters begin: 2 for "abcd" and a count of 2. A
// count of zero gives the text's length, and asking for more characters than exist gives no value.
std::optional<std::size_t> lastCharactersStart(std::string_view text, std::size_t count) {
    return withCharacterBreaks(text, [&](icu::BreakIterator* breaks) -> std::optional<std::size_t> {
        if (!breaks) return count <= text.size() ? std::optional(text.size() - count) : std::nullopt;
        // ICU finds the same boundaries walking back as forward.
        std::int32_t boundary = breaks->last();
        for (std::size_t i = 0; i < count && boundary != icu::BreakIterator::DONE; ++i) boundary = breaks->previous();
        if (boundary == icu::BreakIterator::DONE) return std::nullopt;
        return static_cast<std::size_t>(boundary);
    });
}

// Empty text gives -1 and ill-formed leading bytes also give a negative value, so callers need
// only test for less than zero.
int firstScalar(std::string_view text) {
    if (text.empty()) return -1;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    // Measuring the length uses up an argument list, so it works on a copy and leaves the original
    // for the actual write.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null. If
    // measuring fails, the result is an empty string.
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, pattern, args);
    va_end(args);
    return out;
}

std::vector<std::string> spaceSeparated(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        // Without a further space the end is clamped to the text's length, so the next start lies
        // past it and the loop stops. Empty pieces are skipped: " a  b" gives "a" and "b".
        const auto to = std::min(text.find(' ', from), text.size());
        if (to > from) pieces.emplace_back(text.substr(from, to - from));
        from = to + 1;
    }
    return pieces;
}

}  // namespace vocalith::rescoring
