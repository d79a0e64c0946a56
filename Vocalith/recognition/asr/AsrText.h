#pragma once
// Text helpers of the recognizer: the word-boundary marker of vocabulary pieces and trimming.

#include <string>
#include <string_view>

namespace vocalith::AsrText {

// U+2581, with which a vocabulary piece that begins a word starts.
inline constexpr std::string_view wordBoundary = "\u2581";

bool startsWithWordBoundary(std::string_view text) noexcept;
// Begins with the marker or with a space.
bool isMarked(std::string_view text) noexcept;
// Every marker replaced by one space.
std::string replacingWordBoundaries(std::string_view text);
// Every marker removed.
std::string removingWordBoundaries(std::string_view text);
// Leading and trailing space separators (Unicode Zs) and tabs removed; line breaks stay.
std::string trimmingSpacesAndTabs(std::string_view text);

}  // namespace vocalith::AsrText
