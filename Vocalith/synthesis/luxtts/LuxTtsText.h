#pragma once
// Characters (extended grapheme clusters) of UTF-8 text and their case, as the LuxTTS front end
// reads words and phoneme strings.

#include <string>
#include <string_view>
#include <vector>

namespace vocalith::luxtts {

std::vector<std::string> characters(std::string_view text);
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// One code point: its Uppercase (Lowercase) property; several: equal to the upper-cased
// (lower-cased) form and cased.
bool isUppercase(std::string_view character);
bool isLowercase(std::string_view character);
// The first code point has the Alphabetic property.
bool isLetter(std::string_view character);
// One code point that `set` holds.
bool isOneOf(std::string_view character, std::u32string_view set);

// Latin letters written with accents or in compatibility forms (ligatures, full width) become
// the plain letters the lexicon knows, and decimal digits in compatibility forms (full width) the
// ASCII digits: the compatibility decomposition without its combining marks, where that leaves
// only ASCII letters or one digit, and the few letters that decompose to nothing.
std::string foldToAscii(std::string_view text);

}  // namespace vocalith::luxtts
