#pragma once
// Text helpers shared by the French front end's sources: UTF-8 to scalars and back (malformed
// bytes become U+FFFD), root-locale case mapping, and characters of a word.

#include <string>
#include <string_view>
#include <vector>

namespace vocalith::FrenchPhonology::detail {

std::u32string scalars(std::string_view text);
std::string utf8(std::u32string_view scalars);
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// A scalar and the extending scalars after it (marks, joiners): the characters of a word.
std::vector<std::u32string> characters(std::u32string_view scalars);

// Phoneme classes, by Unicode scalar.
bool isStressMark(char32_t c);
bool isVowelPhoneme(char32_t c);
bool isConsonantPhoneme(char32_t c);
bool isLiquidGlidePhoneme(char32_t c);

}  // namespace vocalith::FrenchPhonology::detail
