#pragma once
// Text helpers of the Japanese front end: characters are extended grapheme clusters, and strings
// compare equal when canonically equivalent, so table keys and set members are kept in NFC and
// looked up by the NFC form of what is asked for.

#include <string>
#include <string_view>
#include <vector>

namespace vocalith::japanese {

std::string nfc(std::string_view text);
std::string nfkc(std::string_view text);
// The extended grapheme clusters of UTF-8 text (malformed bytes read as U+FFFD).
std::vector<std::string> characters(std::string_view text);

}  // namespace vocalith::japanese
