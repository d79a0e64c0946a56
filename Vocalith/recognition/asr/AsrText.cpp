/*
 * Works on raw UTF-8 bytes to rewrite or trim recognizer text. One search loop serves both marker
 * functions, which differ only in the text put in the marker's place. The trimmer walks inward
 * from each end a whole code point at a time, so it never cuts a multi-byte separator in half.
 */
#include "Vocalith/recognition/asr/AsrText.h"

#include <cstdint>

namespace vocalith::AsrText {

namespace {

// Length in bytes of the space separator or tab at `text[i]`, 0 when there is none.
std::size_t blankAt(std::string_view text, std::size_t i) noexcept {
    // Plain char may be signed, and a negative value would never equal 0xC2, so bytes are compared
    // as unsigned.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (text[i] == ' ' || text[i] == '\t') return 1;
    if (b(i) == 0xC2 && i + 1 < text.size() && b(i + 1) == 0xA0) return 2;  // U+00A0
    if (i + 2 < text.size()) {
        const std::uint32_t cp = ((b(i) & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
        // The bits above are combined before the lead byte is known, so this test makes them count
        // only for a three-byte sequence: E3 80 80 gives 0x3000.
        if ((b(i) & 0xF0) == 0xE0 &&
            (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000))
            return 3;
    }
    return 0;
}

// Start of the UTF-8 sequence that ends at byte `end` (exclusive).
std::size_t sequenceStart(std::string_view text, std::size_t end) noexcept {
    // Needs `end` above 0, which the trimming loop guarantees.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::string replaceAll(std::string_view text, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(wordBoundary); at != std::string_view::npos; at = text.find(wordBoundary, from)) {
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + wordBoundary.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

bool startsWithWordBoundary(std::string_view text) noexcept { return text.starts_with(wordBoundary); }

bool isMarked(std::string_view text) noexcept { return startsWithWordBoundary(text) || text.starts_with(' '); }

std::string replacingWordBoundaries(std::string_view text) { return replaceAll(text, " "); }

std::string removingWordBoundaries(std::string_view text) { return replaceAll(text, ""); }

std::string trimmingSpacesAndTabs(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = blankAt(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = sequenceStart(text, end);
        // Stray continuation bytes can lead the walk back into the trimmed prefix or give a longer
        // sequence than the blank itself; both stop the trimming.
        if (start < begin || blankAt(text, start) != end - start) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace vocalith::AsrText
