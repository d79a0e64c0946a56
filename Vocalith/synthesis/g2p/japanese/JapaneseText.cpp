/*
 * Passes UTF-8 text through ICU strings to normalize it or split it into graphemes; both normal
 * forms share one routine, which falls back to the unnormalized text when ICU fails.
 */
#include "Vocalith/synthesis/g2p/japanese/JapaneseText.h"

#include <unicode/normalizer2.h>

#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::japanese {

namespace {

std::string normalize(const icu::Normalizer2* normalizer, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = synthesis::fromUtf8(text);
    if (normalizer == nullptr) return synthesis::toUtf8(source);
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return synthesis::toUtf8(source);
    // ICU functions do nothing when handed a failed status, so an error from the check must be
    // cleared first.
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = normalizer->normalize(source, status);
    return synthesis::toUtf8(U_SUCCESS(status) ? out : source);
}

}  // namespace

std::string nfc(std::string_view text) {
    // Status goes unread because a failed load yields null, which normalize() accepts.
    UErrorCode status = U_ZERO_ERROR;
    return normalize(icu::Normalizer2::getNFCInstance(status), text);
}

std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    return normalize(icu::Normalizer2::getNFKCInstance(status), text);
}

std::vector<std::string> characters(std::string_view text) {
    const icu::UnicodeString source = synthesis::fromUtf8(text);
    std::vector<std::string> out;
    // Bounds are UTF-16 offsets into source: か followed by U+3099 gives one string, not two.
    for (const auto& [start, end] : synthesis::graphemes(source))
        out.push_back(synthesis::toUtf8(source.tempSubStringBetween(start, end)));
    return out;
}

}  // namespace vocalith::japanese
