#pragma once
// E-mail and web addresses spelled character by character with a language's words: letters in
// lower case, digits as digit words, ":", "_", "~", "-" and "/" by name, the pieces between full
// stops joined by the language's word for the dot. Shared by the rules that read an address this way.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::tn {

struct AddressWords {
    // Between the two halves of an e-mail address, and between the pieces of a dotted name,
    // blanks included (" at ", " dot ").
    std::string_view at;
    std::string_view dot;
    // The spoken schemes.
    std::string_view http;
    std::string_view https;
    std::string_view colon;
    std::string_view underscore;
    std::string_view tilde;
    std::string_view dash;
    std::string_view slash;
    std::array<std::string_view, 10> digits;
    // Whether a character outside ASCII makes the text no address (where words are written
    // without blanks between them) rather than being dropped.
    bool ascii_only = false;
};

// The readings of a piece's characters joined by single blanks; characters without a reading are
// dropped.
std::string spell_address_chars(std::string_view piece, const AddressWords& words);

// The pieces between every "." (empty ones kept), each spelled, joined by the dot word.
std::string spell_address_dotted(std::string_view text, const AddressWords& words);

// "ab.c@de.f", "https://www.ab.c/d-e", "www.ab1.c": one "@" with text on both sides, or a text
// beginning with "http://", "https://" or "www." in any case. An address holds no white space.
std::optional<std::string> spell_address(std::string_view text, const AddressWords& words);

}  // namespace lexwright::tn
