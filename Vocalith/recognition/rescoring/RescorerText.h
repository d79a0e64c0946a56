#pragma once
// Character-level text helpers of the rescorer (internal): user-perceived characters as UTF-8
// byte boundaries, and printf-style formatting for its debug lines and reasons.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::rescoring {

// Byte offsets of the grapheme-cluster boundaries of `text`, 0 and text.size() included.
std::vector<int> characterBoundaries(std::string_view text);

// Where the last `count` grapheme clusters of `text` start (a byte offset); none when it has
// fewer. It walks back from the end: the cost is the tail's, not the text's.
std::optional<std::size_t> lastCharactersStart(std::string_view text, std::size_t count);

// The first scalar of `text`, or -1 when it is empty or malformed.
int firstScalar(std::string_view text);

// The pieces of `text` between plain spaces (U+0020), empty ones dropped; other white space stays
// inside the pieces.
std::vector<std::string> spaceSeparated(std::string_view text);

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vocalith::rescoring
