#pragma once
// English text made ready for phonemes: small Roman numerals spelled out and a few symbols put in
// words (vulgar fractions, squared and cubed, degrees, feet and inches), then Lexwright's
// written-to-spoken conversion, and only when that leaves the text as it was (or declines), seven
// rules of its own for times, decades, decimals, ordinals, leading zeros, years and numbers. Digits
// either road leaves inside words ("3D", "Q4", "747s") or dotted versions ("2.0.1") are read last.

#include <set>
#include <string>
#include <string_view>

namespace vocalith::EnglishTextNormalizer {

std::string normalize(std::string_view text);

// Words for a run of ASCII digits inside a word or code: up to two digits as a number, three or
// four in pairs as model numbers and years are said ("seven forty seven", "ten eighty"), longer
// runs and runs with a leading zero digit by digit. Words are separated by single spaces.
std::string digitRunWords(std::string_view digits);

// Words the English phonemizers read letter by letter: "AI" and "US" (case-sensitive).
const std::set<std::string, std::less<>>& specialAcronymSet();

}  // namespace vocalith::EnglishTextNormalizer
