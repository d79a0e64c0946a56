#pragma once
// The pieces of one window's bookkeeping in the sliding-window recognizer, as plain functions over
// its token lists and transcripts: the seam clean-up, the time line, keeping tokens, the rendered
// last word and the confirmed/volatile transcript update.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"

namespace vocalith::slidingwindow {

inline constexpr std::int64_t samplesPerFrame = 1280;

// Removes the last `count` kept tokens (and as many frame indices, or all when fewer) when
// 1 <= count < tokens.size(), and returns them; any other count removes nothing.
std::vector<std::int64_t> dropRepeatedTokens(std::vector<std::int64_t>& tokens, std::vector<std::int64_t>& timestamps,
                                             std::int64_t count);

// Removes the first candidate that is a whole transcript or its last word (after a space) from the
// end of the volatile text, else of the confirmed text, counting user-perceived characters. At
// most one removal; returns whether one was made.
bool removeSeamText(std::string& volatileTranscript, std::string& confirmedTranscript,
                    const std::vector<std::string>& candidates);

// Window-local frame indices placed on the stream's time line of a window starting at `start`.
std::vector<std::int64_t> absoluteFrames(std::span<const std::int64_t> localFrames, std::int64_t start);

// Appends the window's tokens and as many frame indices (the missing ones as -1, surplus ones
// left out).
void keepTokens(std::vector<std::int64_t>& tokens, std::vector<std::int64_t>& timestamps,
                std::span<const std::int64_t> windowTokens, std::span<const std::int64_t> windowFrames);

// The last word as the window showed it: a boosting replacement of the decoded last word, else the
// final text's last word.
std::optional<std::string> renderedLastWord(const std::string& decodedText, const std::string& finalText,
                                            const std::vector<VocabularyRescorer::RescoringResult>& replacements);

// `a` and `b` joined with one space, leaving out the empty ones.
std::string joinNonEmpty(const std::string& a, const std::string& b);

// Moves pending text to confirmed (a confirming window) or adds to the pending text, and returns
// the debug line that says which.
std::string updateTranscripts(std::string& volatileTranscript, std::string& confirmedTranscript,
                              const std::string& finalText, float confidence, bool confirms, double contextSeconds,
                              double minContextForConfirmation);

}  // namespace vocalith::slidingwindow
