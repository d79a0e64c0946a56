/*
 * Turns written text into its spoken form through the Lexwright seam, and separately cuts long
 * text into pieces of bounded length. The chunker first lists the text's units as UTF-16 ranges,
 * then counts and searches by unit index, so a cut cannot fall inside a unit.
 */
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"

#include <unicode/uchar.h>

#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

using namespace vocalith::synthesis;

std::string LexwrightTextNormalizer::normalize(std::string_view text, Language language) {
    auto spoken = lexwrightWrittenToSpoken(text, language.rawValue());
    if (!spoken) return std::string(text);
    // Whatever comes back is read as UTF-8 with malformed sequences repaired.
    return toUtf8(fromUtf8(*spoken));
}

const std::set<std::string, std::less<>>& sentenceTerminatorSet() {
    static const std::set<std::string, std::less<>> set{",", ".", ";", ":", "!", "?", "\u2026", "\u2014"};
    return set;
}

std::vector<std::string> chunkTextForSynthesis(std::string_view input, long maxLength,
                                               const std::set<std::string, std::less<>>& breakCharacters,
                                               bool countScalars) {
    // A limit below 1 would never move forward.
    const std::size_t limit = maxLength < 1 ? 1 : static_cast<std::size_t>(maxLength);
    const auto text = fromUtf8(input);
    // Each pair is a half-open range of UTF-16 offsets.
    std::vector<std::pair<std::int32_t, std::int32_t>> units;
    if (countScalars) {
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) units.emplace_back(i, text.moveIndex32(i, 1));
    } else {
        units = graphemes(text);
    }
    const std::size_t n = units.size();
    if (n == 0) return {};
    auto piece = [&](std::size_t from, std::size_t to) {
        return trimWhiteSpace(icu::UnicodeString(text, units[from].first, units[to - 1].second - units[from].first));
    };
    std::vector<std::string> pieces;
    // The count is taken before trimming, so outer white space counts towards the limit here.
    if (n <= limit) {
        const auto whole = trimWhiteSpace(text);
        if (!whole.isEmpty()) pieces.push_back(toUtf8(whole));
        return pieces;
    }
    auto isWhite = [&](std::size_t i) { return u_hasBinaryProperty(text.char32At(units[i].first), UCHAR_WHITE_SPACE) != 0; };
    auto isBreak = [&](std::size_t i) {
        if (isWhite(i)) return true;
        const auto length = units[i].second - units[i].first;
        // The length is in UTF-16 code units, not bytes.
        if (length > 4) return false;  // every break character is short
        return breakCharacters.count(toUtf8(icu::UnicodeString(text, units[i].first, length))) > 0;
    };
    std::size_t start = 0;
    while (start < n && isWhite(start)) ++start;
    while (n - start > limit) {
        const std::size_t end = start + limit;
        std::size_t split = end;
        // Searches backwards for the last break, which stays with the left piece. With limit 4,
        // "ab cd ef" finds the blank at index 2, gives "ab" and goes on at 3; it then gives "cd"
        // and leaves "ef" for the tail. The search stops above start, and without a break the
        // split stays at end, so each round moves forward by at least one unit.
        for (std::size_t i = end - 1; i > start; --i)
            if (isBreak(i)) {
                split = i + 1;
                break;
            }
        if (auto p = piece(start, split); !p.isEmpty()) pieces.push_back(toUtf8(p));
        start = split;
        while (start < n && isWhite(start)) ++start;
    }
    if (start < n)
        if (auto p = piece(start, n); !p.isEmpty()) pieces.push_back(toUtf8(p));
    return pieces;
}

}  // namespace vocalith
