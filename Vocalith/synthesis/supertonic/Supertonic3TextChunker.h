#pragma once
// Cuts a request text into the pieces Supertonic-3 synthesises one at a time: at blank lines,
// then (for a paragraph too long) at sentence ends not after a common abbreviation, then at
// commas, then at white space, packing neighbours greedily. Lengths are in characters, a
// character being an extended grapheme cluster.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::Supertonic3TextChunker {

// The chunks in text order, none empty, none with white space at either end; an empty or blank
// text gives none. A single word longer than maxLength stays whole. Never fails; malformed UTF-8
// reads as U+FFFD.
std::vector<std::string> chunkText(std::string_view text, std::int64_t maxLength);

// Internal steps, open to tests. The text between matches of "\n\s*\n" (the rest after the last
// one included when not empty).
std::vector<std::string> splitParagraphs(std::string_view text);
// Sentences ending at "([.!?])\s+" unless the text before it, trimmed of blanks, ends with one
// of the 21 abbreviations (case-sensitive); each keeps its mark and the white space after it.
std::vector<std::string> splitSentences(std::string_view text);
// The number of extended grapheme clusters.
std::int64_t characterCount(std::string_view text);

}  // namespace vocalith::Supertonic3TextChunker
