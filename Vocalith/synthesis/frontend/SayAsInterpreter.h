#pragma once
// English words for a short written item, as an SSML say-as element asks for them: cardinals,
// ordinals, years, digits, dates, clock times and durations, telephone numbers, fractions, and
// spelling character by character. It never fails: what it cannot read comes back unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vocalith::SayAsInterpreter {

std::string interpret(std::string_view content, std::string_view interpretAs,
                      const std::optional<std::string>& format = std::nullopt);

// The spell-out words of a value ("one thousand two hundred thirty-four", "minus five"); the
// digits when the formatter gives nothing.
std::string cardinalWords(std::int64_t n);
std::string ordinalWords(std::int64_t n);
std::string yearWords(std::int64_t n);

}  // namespace vocalith::SayAsInterpreter
