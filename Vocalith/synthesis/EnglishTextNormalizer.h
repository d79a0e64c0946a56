#pragma once
// English text made ready for phonemes: small Roman numerals spelled out, then Lexwright's
// written-to-spoken conversion, and only when that leaves the text as it was (or declines), seven
// rules of its own for times, decades, decimals, ordinals, leading zeros, years and numbers.

#include <set>
#include <string>
#include <string_view>

namespace vocalith::EnglishTextNormalizer {

std::string normalize(std::string_view text);

// Words the English phonemizers read letter by letter: "AI" and "US" (case-sensitive).
const std::set<std::string, std::less<>>& specialAcronymSet();

}  // namespace vocalith::EnglishTextNormalizer
