/*
 * Cuts UTF-8 text into grapheme clusters, composes it to NFC and trims blanks from its ends. One
 * function finds the cluster boundaries as byte offsets, n characters giving n + 1 offsets, and
 * the list, the count and the visitor are all built on it. It tries a plain scalar scan first and
 * turns to an ICU iterator when a scalar might join a neighbour. Offsets and iterator belong to
 * the calling thread, so no lock is needed, but a visitor must not ask for boundaries itself: that
 * would overwrite the offsets being walked.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith::mandarin {

namespace {

// An iterator holds its text and position, so threads cannot share one. It is made on a thread's
// first use; if that fails, the null is kept and creation is not tried again on that thread.
icu::BreakIterator* mandarinCharacterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    return breaks.get();
}

}  // namespace

const std::vector<std::size_t>& detail::characterBoundaries(std::string_view text) {
    thread_local std::vector<std::size_t> bounds;
    bounds.clear();
    bounds.push_back(0);
    if (text.empty()) return bounds;
    // Where no scalar joins a neighbour (Han text, mostly), every scalar is a character.
    const bool simple = allScalars(text, [&](UChar32 c) {
        // Combining marks, joiners and line breaks have a class of their own and end the quick
        // scan. "你好" passes it and gives 0, 3, 6.
        if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) return false;
        bounds.push_back(bounds.back() + static_cast<std::size_t>(U8_LENGTH(c)));
        return true;
    });
    if (simple) return bounds;
    // Drops the offsets gathered before the scan gave up; the leading 0 stays.
    bounds.resize(1);
    icu::BreakIterator* breaks = mandarinCharacterBreaks();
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

std::size_t characterCount(std::string_view text) { return detail::characterBoundaries(text).size() - 1; }

std::string canonical(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // Text already composed is returned with its own bytes. That also keeps malformed bytes in it,
    // which the conversion to UTF-16 replaced with U+FFFD.
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
    // ICU calls return at once when handed a failed status, so a failure of the check must not
    // reach the normalization.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    // The byte range from the first scalar that is not a space to the end of the last one.
    std::size_t begin = text.size(), end = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto from = static_cast<std::size_t>(i);
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // A malformed byte reads as a negative scalar and counts as content, so it is not trimmed.
        // Line breaks are not trimmed either.
        if (c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR)) continue;
        begin = std::min(begin, from);
        end = static_cast<std::size_t>(i);
    }
    // Text of blanks alone leaves begin at its size and end at 0, which gives the empty view.
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace vocalith::mandarin
