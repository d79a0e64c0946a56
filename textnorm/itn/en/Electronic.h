#pragma once
// English spoken e-mail and web addresses: "alpha dot beta at gamma dot d" gives
// "alpha.beta@gamma.d", "h t t p s colon slash slash gamma dot d" gives "https://gamma.d",
// "gamma dot d" gives "gamma.d". Letters keep the case they were given in.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::electronic {

// Words that end a domain; a one-character word never does.
inline constexpr std::array<std::string_view, 39> STOP_WORDS{
    "or",    "an",   "is",   "in",    "on",    "at",    "to",     "of",    "by",    "as",
    "it",    "be",   "do",   "and",   "the",   "for",   "but",    "not",   "are",   "was",
    "has",   "had",  "did",  "may",   "can",   "with",  "from",   "this",  "that",  "were",
    "been",  "have", "does", "will",  "would", "could", "might",  "shall", "should"};

// Spoken web prefixes at the start of the lower-cased text, in the order tried.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> WEB_PREFIXES{{
    {"h t t p s colon slash slash ", "https://"},
    {"h t t p colon slash slash ", "http://"},
    {"https colon slash slash ", "https://"},
    {"http colon slash slash ", "http://"},
    {"w w w dot ", "www."},
    {"w w w. ", "www."},
    {"w w w . ", "www."},
}};

// A spoken domain or path, up to the first stop word; the words from there on stay as spoken.
std::string spoken_domain(std::string_view text);

std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::itn::en::electronic
