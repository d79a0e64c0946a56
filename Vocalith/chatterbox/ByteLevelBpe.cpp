/*
 * Provides the steps of byte-level BPE: a regular expression cuts text into pieces, each byte of a
 * piece becomes a printable symbol, and ranked merges join neighbouring symbols into tokens. The
 * byte table must be built first and passed to the symbol step, whose output feeds the merging.
 * Only the compiled pattern is kept as state.
 */
#include "Vocalith/chatterbox/ByteLevelBpe.h"

#include <limits>
#include <utility>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/core/Error.h"

namespace vocalith {
namespace {

// Encodes in at most three bytes, so it is valid only up to U+FFFF. The byte table needs no more
// than U+0143.
std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

std::vector<std::string> bytesToUnicode() {
    std::vector<std::string> table(256);
    char32_t next = 0x100;
    for (int b = 0; b < 256; ++b) {
        // The 188 bytes accepted here keep their own code point; the other 68 take U+0100 to
        // U+0143 in order. Space, byte 32, is the 33rd of those and becomes U+0120.
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        table[static_cast<std::size_t>(b)] = utf8Of(printable ? static_cast<char32_t>(b) : next++);
    }
    return table;
}

std::vector<std::string> byteLevelSymbols(std::string_view piece, const std::vector<std::string>& byteChars) {
    std::vector<std::string> symbols;
    symbols.reserve(piece.size());
    // Iterating as unsigned char keeps bytes above 127 from becoming negative indexes. The table
    // needs 256 entries, and a multi-byte character yields several symbols.
    for (unsigned char byte : piece) symbols.push_back(byteChars[byte]);
    return symbols;
}

// Joins one pair per round, the one with the lowest rank. For a, b, c with "b c" ranked 0 and "a
// b" ranked 1, the first round gives a, bc; "a b" can then no longer apply, and only "a bc" is
// looked up.
std::vector<std::string> bpeMerge(std::vector<std::string> symbols, const BpeMergeRanks& mergeRank) {
    if (mergeRank.empty()) return symbols;
    std::string key;
    while (symbols.size() >= 2) {
        std::size_t best = 0;
        std::int64_t bestRank = std::numeric_limits<std::int64_t>::max();
        bool found = false;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            key.assign(symbols[i]).append(1, ' ').append(symbols[i + 1]);
            const auto rank = mergeRank.find(key);
            // The strict comparison leaves a tie with the leftmost pair.
            if (rank != mergeRank.end() && (!found || rank->second < bestRank)) {
                best = i;
                bestRank = rank->second;
                found = true;
            }
        }
        if (!found) break;
        symbols[best] += symbols[best + 1];
        symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return symbols;
}

struct SplitRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

SplitRegex::SplitRegex(std::string_view pattern) : source_(pattern), compiled_(std::make_unique<Compiled>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    compiled_->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(source_.data(), static_cast<std::int32_t>(source_.size()))), 0,
        parseError, status));
    if (U_FAILURE(status) || !compiled_->pattern)
        throw platform::Error(std::string(platform::domains::cocoa), 2048,
                              "The pattern \u201C" + source_ + "\u201D is invalid (" + u_errorName(status) + ")");
}

// Defined here, where Compiled is complete, because destroying a unique_ptr needs the full type.
SplitRegex::~SplitRegex() = default;
SplitRegex::SplitRegex(SplitRegex&&) noexcept = default;
SplitRegex& SplitRegex::operator=(SplitRegex&&) noexcept = default;

std::vector<std::string> SplitRegex::pieces(std::string_view text) const {
    std::vector<std::string> out;
    if (text.empty()) return out;
    // The matcher refers to this string without copying it, so the string must outlive the
    // matcher.
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status)) return out;
    // Patterns come from model files: a pathological one stops the split instead of running for
    // ever (the limit is per match, far above what a real pattern needs for one piece).
    matcher->setTimeLimit(2000, status);
    // Text between matches is dropped. An error or timeout ends the loop, and the pieces found so
    // far are returned.
    while (matcher->find(status) && U_SUCCESS(status)) {
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        if (end == start) continue;  // an empty match is no piece
        std::string piece;
        input.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

}  // namespace vocalith
