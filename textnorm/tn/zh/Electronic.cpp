/*
 * Supplies the Chinese words for spelling addresses; the shared address reader does the parsing
 * and joining with them.
 */
#include "textnorm/tn/zh/Electronic.h"

#include "textnorm/tn/common/SpelledAddress.h"
#include "textnorm/tn/zh/NumberWords.h"

namespace lexwright::tn::zh::electronic {

namespace {

// "." and "@" are missing here because they have their own entries in kWords, with blanks
// included.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCharacters{{
    {":", "mao hao"},
    {"_", "xia hua xian"},
    {"~", "bo lang hao"},
    {"-", "gang"},
    {"/", "xie gang"},
}};

// The two scheme phrases repeat the words for ":" and "/" from the table, so a change there must
// be made here too.
constexpr AddressSpelling kWords{
    kCharacters, DIGITS_ZH, " at ", " dian ", "h t t p mao hao xie gang xie gang", "h t t p s mao hao xie gang xie gang", true};

}  // namespace

std::string spell_dotted(std::string_view text) { return spell_address(text, kWords); }

std::optional<std::string> parse(std::string_view text) { return read_spelled_address(text, kWords); }

}  // namespace lexwright::tn::zh::electronic
