#pragma once
// Byte-level BPE of the GPT-2 kind, shared by the Nano and NeuTTS tokenizers: the byte-to-character
// table, a piece's bytes as symbols, the merge loop, and the split of a text into pieces by an ICU
// pattern.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vocalith {

// Merge key (left symbol, one space, right symbol) to rank; a lower rank merges first.
using BpeMergeRanks = std::unordered_map<std::string, std::int64_t>;

// Entry b is the one-character UTF-8 string that stands for byte b: the printable bytes 33-126,
// 161-172 and 174-255 as themselves, the other 68 in increasing order as U+0100...U+0143.
std::vector<std::string> bytesToUnicode();

// One symbol per UTF-8 byte of the piece.
std::vector<std::string> byteLevelSymbols(std::string_view piece, const std::vector<std::string>& byteChars);

// Merges the adjacent pair of lowest rank (the leftmost among equals), one occurrence per round,
// until no adjacent pair has a rank; O(n log n) in the number of symbols.
std::vector<std::string> bpeMerge(std::vector<std::string> symbols, const BpeMergeRanks& mergeRank);

// A compiled ICU pattern that cuts a text into the substrings of its matches, left to right. The
// compiled pattern is shared; each call uses a matcher of its own, so calls may run concurrently.
class SplitRegex {
public:
    // Throws platform::Error when the pattern does not compile.
    explicit SplitRegex(std::string_view pattern);
    ~SplitRegex();
    SplitRegex(SplitRegex&&) noexcept;
    SplitRegex& operator=(SplitRegex&&) noexcept;

    // The pieces, left to right. Throws platform::Error when a match exceeds the engine's time
    // limit (a pattern that backtracks without bound): no text is ever left out silently.
    std::vector<std::string> pieces(std::string_view text) const;
    const std::string& pattern() const noexcept { return source_; }

private:
    struct Compiled;
    std::string source_;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace vocalith
