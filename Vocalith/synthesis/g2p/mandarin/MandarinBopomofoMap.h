#pragma once
// The spelling the Mandarin Kokoro model reads: per syllable, bopomofo letters for the initial and
// the simple finals, one Chinese character for each compound final, an optional "ㄦ" for erhua and
// the tone digit. Also the punctuation the Mandarin front end hands to the model as it is. Pure
// functions over constant tables: any thread may call them at any time.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vocalith::MandarinBopomofoMap {

// The 15 punctuation characters (UTF-8) passed through to the model, the space among them.
const std::unordered_set<std::string>& allowedPunctuation();

// Every character (UTF-8) of the initial and final symbols `encode` writes, "ㄦ" among them.
const std::unordered_set<std::string>& symbolCharacters();

// One toneless pinyin syllable (lower case, "ü" written "v") in the model's spelling: initial,
// final, "ㄦ" when `erhua`, and the tone when it is 1 to 5 (any other tone writes no digit). None
// for an empty syllable or one whose initial or final has no symbol.
std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua);

}  // namespace vocalith::MandarinBopomofoMap
