#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"

#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/core/Error.h"

namespace vocalith {
namespace {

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
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        table[static_cast<std::size_t>(b)] = utf8Of(printable ? static_cast<char32_t>(b) : next++);
    }
    return table;
}

std::vector<std::string> byteLevelSymbols(std::string_view piece, const std::vector<std::string>& byteChars) {
    std::vector<std::string> symbols;
    symbols.reserve(piece.size());
    for (unsigned char byte : piece) symbols.push_back(byteChars[byte]);
    return symbols;
}

// The pieces are a linked list over the symbols' first positions; every adjacent pair with a rank
// waits in a heap ordered by rank, then position. A merged symbol keeps its left position, so the
// order of positions is the order of the text and the heap's first valid pair is the one the plain
// round-by-round loop would merge: O(n log n) where that loop is quadratic on a long word.
std::vector<std::string> bpeMerge(std::vector<std::string> symbols, const BpeMergeRanks& mergeRank) {
    const std::size_t n = symbols.size();
    if (mergeRank.empty() || n < 2) return symbols;
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> next(n), previous(n);
    std::vector<std::uint32_t> version(n, 0);  // changes whenever a symbol grows or goes
    for (std::size_t i = 0; i < n; ++i) {
        next[i] = i + 1 < n ? i + 1 : none;
        previous[i] = i > 0 ? i - 1 : none;
    }
    struct Pair {
        std::int64_t rank;
        std::size_t left, right;
        std::uint32_t leftVersion, rightVersion;
        bool operator>(const Pair& o) const { return rank != o.rank ? rank > o.rank : left > o.left; }
    };
    std::priority_queue<Pair, std::vector<Pair>, std::greater<>> heap;
    std::string key;
    const auto offer = [&](std::size_t left) {
        if (left == none || next[left] == none) return;
        const std::size_t right = next[left];
        key.assign(symbols[left]).append(1, ' ').append(symbols[right]);
        const auto rank = mergeRank.find(key);
        if (rank != mergeRank.end()) heap.push({rank->second, left, right, version[left], version[right]});
    };
    for (std::size_t i = 0; i + 1 < n; ++i) offer(i);
    constexpr std::uint32_t gone = std::numeric_limits<std::uint32_t>::max();
    while (!heap.empty()) {
        const Pair pair = heap.top();
        heap.pop();
        if (version[pair.left] != pair.leftVersion || version[pair.right] != pair.rightVersion ||
            next[pair.left] != pair.right)
            continue;  // one side changed since the pair was offered
        symbols[pair.left] += symbols[pair.right];
        ++version[pair.left];
        version[pair.right] = gone;
        next[pair.left] = next[pair.right];
        if (next[pair.right] != none) previous[next[pair.right]] = pair.left;
        offer(previous[pair.left]);
        offer(pair.left);
    }
    std::vector<std::string> merged;
    for (std::size_t i = 0; i != none; i = next[i]) merged.push_back(std::move(symbols[i]));
    return merged;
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

SplitRegex::~SplitRegex() = default;
SplitRegex::SplitRegex(SplitRegex&&) noexcept = default;
SplitRegex& SplitRegex::operator=(SplitRegex&&) noexcept = default;

std::vector<std::string> SplitRegex::pieces(std::string_view text) const {
    std::vector<std::string> out;
    if (text.empty()) return out;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    // Patterns come from model files: a pathological one fails the split instead of running for
    // ever (the limit is per match, far above what a real pattern needs for one piece), and never
    // ends it early, which would drop the rest of the text without a word.
    if (U_SUCCESS(status)) matcher->setTimeLimit(2000, status);
    while (U_SUCCESS(status) && matcher->find(status)) {
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        if (end == start) continue;  // an empty match is no piece
        std::string piece;
        input.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    if (U_FAILURE(status))
        throw platform::Error(std::string(platform::domains::cocoa), 2048,
                              "The pattern \u201C" + source_ + "\u201D could not split the text (" +
                                  u_errorName(status) + ")");
    return out;
}

}  // namespace vocalith
