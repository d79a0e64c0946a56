#pragma once
// Where a restarted sliding window meets the transcript so far: which trailing transcript tokens
// the window replaces, and which leading window tokens repeat the transcript. Compared on
// normalised word texts and global encoder frames.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vocalith {

struct WindowSeamInput {
    std::span<const std::int64_t> previousTokens;       // P
    std::span<const std::int64_t> previousFrames;       // PT
    std::int64_t boundaryIndex = 0;                     // b: last word start of the transcript, at least 1
    std::span<const std::int64_t> currentTokens;        // C
    std::span<const std::int64_t> currentFrames;        // CF
    std::span<const std::string> currentTexts;          // CT
    std::span<const std::string> previousTexts;         // PX: texts of P from previousTextsFrom on
    std::span<const std::string> suppressedTexts;       // ST
    std::span<const std::int64_t> suppressedFrames;     // SF
    // The transcript grows with the stream while the seam reads only its tail: texts before
    // seamPreviousTextsFrom() may be left out.
    std::size_t previousTextsFrom = 0;
};

struct WindowSeamResult {
    std::int64_t droppedPreviousCount = 0;
    std::int64_t droppedCurrentCount = 0;
    bool operator==(const WindowSeamResult&) const = default;
};

// The first transcript token whose text reconcileWindowSeam reads: the boundary, or an earlier
// token whose frame lies near the window's first frames or the boundary's.
std::size_t seamPreviousTextsFrom(std::span<const std::int64_t> previousFrames, std::int64_t boundaryIndex,
                                  std::span<const std::int64_t> currentFrames);

WindowSeamResult reconcileWindowSeam(const WindowSeamInput& input);

namespace WindowSeamText {
bool isPunctuationPiece(std::string_view text);
bool isWordStart(std::span<const std::string> texts, std::size_t i);
std::size_t wordEnd(std::span<const std::string> texts, std::size_t i);
std::string normalizedWord(std::span<const std::string> pieces);
}  // namespace WindowSeamText

}  // namespace vocalith

namespace vocalith {

// The previous tokens the two searches below read at most, counted from the end.
inline constexpr std::size_t seamSearchReach = 15;

// A token with its frame; a negative frame matches any frame.
struct SeamToken {
    std::int64_t id = 0;
    std::int64_t frame = -1;
};

// The longest k (from min(12, sizes) down to 2) whose last k previous tokens match the first k
// current ones; 0 when none.
std::int64_t findSuffixPrefixOverlap(std::span<const SeamToken> previous, std::span<const SeamToken> current,
                                     std::int64_t tolerance);

struct DuplicateSequence {
    std::int64_t currentStart = 0;
    std::int64_t length = 0;
};

// Longest first, then earliest previous start, then earliest current start (below
// `boundarySearchFrames`): a run of at least 2 tokens the window repeats from the last 15.
std::optional<DuplicateSequence> findDuplicateSequence(std::span<const SeamToken> previous,
                                                       std::span<const SeamToken> current,
                                                       std::int64_t boundarySearchFrames, std::int64_t tolerance);

}  // namespace vocalith
