#pragma once
// The two shapes of a vocabulary file: an array of pieces (the index is the id) or an object of
// decimal id to piece.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vocalith {

// None for another shape; malformed JSON throws the parser's error. Object keys that are not a
// whole decimal number in the 64-bit range are skipped.
std::optional<std::map<std::int64_t, std::string>> parseVocabularyJson(std::string_view json);

}  // namespace vocalith
