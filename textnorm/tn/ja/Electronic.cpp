/*
 * Spells addresses through the shared speller, with kWords as the one set of Japanese words behind
 * both functions. spell_dotted returns text for whatever it is given, while parse can refuse.
 */
#include "textnorm/tn/ja/Electronic.h"

#include "textnorm/tn/common/SpelledAddress.h"
#include "textnorm/tn/ja/NumberWords.h"

namespace lexwright::tn::ja::electronic {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCharacters{{
    {":", "koron"},
    {"_", "anda baa"},
    {"~", "chiruda"},
    {"-", "haifen"},
    {"/", "surasshu"},
}};

// The words for "@" and "." bring their own blanks, unlike those in kCharacters.
constexpr AddressSpelling kWords{
    kCharacters, DIGITS_JA, " atto ", " dotto ", "h t t p koron surasshu surasshu", "h t t p s koron surasshu surasshu", true};

}  // namespace

std::string spell_dotted(std::string_view text) { return spell_address(text, kWords); }

std::optional<std::string> parse(std::string_view text) { return read_spelled_address(text, kWords); }

}  // namespace lexwright::tn::ja::electronic
