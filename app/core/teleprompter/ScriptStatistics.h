#pragma once
// How long a script is: words, and minutes spoken at 140 words a minute.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

// Runs of user-perceived characters that are not white space (a character is white space when
// its first scalar has the White_Space property; line breaks and tabs included).
std::size_t wordCount(std::string_view text);

// Words / 140, rounded half away from zero, at least 1.
long spokenMinutes(std::size_t words);

// "350 words · about 3 min spoken".
std::string statisticsLine(std::string_view text);

// Whether the text holds more than white space and line breaks (the Start button's condition).
bool hasContent(std::string_view text);

}  // namespace ostrel
