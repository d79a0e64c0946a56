/*
 * Cuts UTF-8 text into user-perceived characters with ICU's break iterator and gives them as byte
 * boundaries, as strings or as a count. The boundaries are computed once per call into a buffer
 * kept by the thread, on which the count is based directly.
 */
#include "Vocalith/g2p/mandarin/MandarinCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace vocalith::mandarin {

namespace {

// Each thread has its own iterator because iterating changes its state. Creation is tried once per
// thread; after a failure this keeps returning null there.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    return breaks.get();
}

}  // namespace

// The result starts with 0 and ends with text.size(), so n characters give n + 1 entries. It
// refers to the thread's buffer, which the next call on the same thread overwrites.
const std::vector<std::size_t>& detail::characterBoundaries(std::string_view text) {
    thread_local std::vector<std::size_t> bounds;
    bounds.clear();
    bounds.push_back(0);
    if (text.empty()) return bounds;
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    // ICU indexes UTF-8 text by bytes; text past 2 GiB is read in pieces by no caller.
    UText* utext = breaks ? utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status)
                          : nullptr;
    if (utext && U_SUCCESS(status)) {
        breaks->setText(utext, status);
        if (U_SUCCESS(status)) {
            breaks->first();
            for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
                bounds.push_back(static_cast<std::size_t>(end));
        }
        // Leave no pointer to the caller's text behind in the thread's iterator.
        UErrorCode reset = U_ZERO_ERROR;
        UText* empty = utext_openUTF8(nullptr, "", 0, &reset);
        breaks->setText(empty, reset);
        utext_close(empty);
        utext_close(utext);
    }
    // Without an iterator, a three-byte text gives 0, 1, 2, 3, so the last boundary is the text's
    // size even then.
    if (bounds.back() != text.size()) {
        // No iterator: one character per byte past what was cut.
        for (std::size_t i = bounds.back() + 1; i <= text.size(); ++i) bounds.push_back(i);
    }
    return bounds;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    forEachCharacter(text, [&](std::size_t begin, std::size_t end) { out.emplace_back(text.substr(begin, end - begin)); });
    return out;
}

// Empty text has the single boundary 0, so the subtraction gives 0 and cannot wrap around.
std::size_t characterCount(std::string_view text) { return detail::characterBoundaries(text).size() - 1; }

}  // namespace vocalith::mandarin
