#pragma once
// E-mail and web addresses spelled character by character, as the rules of several languages read
// them: the language gives the words, the reading is the same.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn {

struct AddressSpelling {
    // One-byte characters and their words; letters and digits are not among them.
    std::span<const std::pair<std::string_view, std::string_view>> characters;
    std::span<const std::string_view, 10> digits;
    // The joiners, blanks included (" arroba ", " punto ").
    std::string_view at;
    std::string_view dot;
    // The words of "http://" and "https://".
    std::string_view http;
    std::string_view https;
    // Whether a character outside ASCII makes the text no address (where words are written
    // without blanks between them) rather than being dropped.
    bool ascii_only = false;
};

// The words of each character of the piece, one blank between them: an ASCII letter in lower
// case, a digit by its word, a character of the table by its words; any other is skipped.
std::string spell_piece(std::string_view piece, const AddressSpelling& words);

// The pieces between every "." (empty ones kept), each spelled, joined by the dot joiner.
std::string spell_address(std::string_view text, const AddressSpelling& words);

// A whole token with no white space in it: "local@domain" with exactly one "@" and something on
// both sides, or a text starting with "http://", "https://" or "www." in any letter case.
std::optional<std::string> read_spelled_address(std::string_view text, const AddressSpelling& words);

}  // namespace lexwright::tn
