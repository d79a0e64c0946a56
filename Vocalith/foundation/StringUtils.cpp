#include "Vocalith/foundation/StringUtils.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace vocalith::StringUtils {

namespace {

// In plain ASCII every byte is a character, except CR LF, which is one.
bool bytesAreCharacters(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) return false;
    }
    return true;
}

// The string's grapheme clusters, each in NFC so that canonically equivalent clusters are equal.
std::vector<std::u16string> graphemeClusters(std::string_view utf8) {
    std::vector<std::u16string> clusters;
    if (utf8.empty()) return clusters;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));

    // Making a break iterator costs far more than one comparison: keep one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> breaks;
    UErrorCode status = U_ZERO_ERROR;
    if (!breaks) breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !breaks || !nfc) {
        // Without ICU's data, compare code point by code point.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            icu::UnicodeString point(text, i, U16_LENGTH(text.char32At(i)));
            clusters.emplace_back(reinterpret_cast<const char16_t*>(point.getBuffer()),
                                  static_cast<std::size_t>(point.length()));
        }
        return clusters;
    }
    breaks->setText(text);
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        const icu::UnicodeString cluster(text, start, end - start);
        UErrorCode normStatus = U_ZERO_ERROR;
        const icu::UnicodeString normalized = nfc->normalize(cluster, normStatus);
        const icu::UnicodeString& kept = U_SUCCESS(normStatus) ? normalized : cluster;
        clusters.emplace_back(reinterpret_cast<const char16_t*>(kept.getBuffer()),
                              static_cast<std::size_t>(kept.length()));
    }
    return clusters;
}

}  // namespace

std::size_t levenshteinDistance(std::string_view a, std::string_view b) {
    return levenshteinDistance(a, b, SIZE_MAX);
}

std::size_t levenshteinDistance(std::string_view a, std::string_view b, std::size_t limit) {
    if (bytesAreCharacters(a) && bytesAreCharacters(b)) {
        return detail::levenshtein(std::span<const char>(a), std::span<const char>(b), limit);
    }
    const auto ca = graphemeClusters(a), cb = graphemeClusters(b);
    return detail::levenshtein(std::span<const std::u16string>(ca), std::span<const std::u16string>(cb), limit);
}

}  // namespace vocalith::StringUtils
