#pragma once
// Thresholds the word-centric and term-centric passes share (internal).

namespace vocalith::rescoring {

// The least similarity a match over several words needs, whatever the term's own minimum.
inline constexpr float multiWordFloor = 0.55f;

}  // namespace vocalith::rescoring
