#pragma once
// The sentence ending the multilingual recognizer can add to a finished utterance.

#include <optional>
#include <string>
#include <string_view>

namespace vocalith {

// The text trimmed of white space and line breaks, its first character upper-cased, ending in
// ".", "!", "?", "。", "！", "？" or "…": "。" is added for a language code beginning with "zh" or
// "ja" (case-sensitive), "." otherwise. Text of white space alone comes back as given.
std::string applyTerminalPunctuation(std::string_view text, const std::optional<std::string>& languageCode);

}  // namespace vocalith
