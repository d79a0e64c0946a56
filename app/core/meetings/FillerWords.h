#pragma once
// Removal of hesitation sounds ("uh", "um", "erm", "hmm" ...) from transcript text, with the
// commas and spaces they leave and the capitals at the start of sentences mended.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/meetings/Meeting.h"

namespace ostrel {

std::string cleanFillerWords(std::string_view text);

// Each segment with its text cleaned; segments left without a letter or digit are dropped.
std::vector<TranscriptSegment> cleanFillerWords(const std::vector<TranscriptSegment>& segments);

}  // namespace ostrel
