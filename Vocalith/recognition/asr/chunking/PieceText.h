#pragma once
// Unicode questions the seam handling asks of vocabulary pieces (UTF-8).

#include <string>
#include <string_view>

namespace vocalith::piece_text {

// Starts with the word-boundary marker U+2581 or a space.
bool beginsWord(std::string_view piece);
// The piece without that first boundary character.
std::string_view withoutBoundary(std::string_view piece);
// Not empty, and every scalar is punctuation (P*) or a symbol (S*).
bool isPunctuationOrSymbolOnly(std::string_view piece);
// Holds a scalar that is neither punctuation nor a symbol.
bool hasWordCharacter(std::string_view piece);
// Full Unicode lower-casing.
std::string lowercased(std::string_view text);
// Leading and trailing punctuation (P*), tabs and space separators (Zs) removed.
std::string_view trimPunctuationAndSpaces(std::string_view text);
bool firstIsLetter(std::string_view text);

}  // namespace vocalith::piece_text
