#pragma once
// The characters (extended grapheme clusters) of UTF-8 text, as the Mandarin front end's tables
// count and key them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith::mandarin {

// The characters of `text` in order, each as its own bytes; joined they give `text` back (a
// malformed byte stays in the character it was read into).
std::vector<std::string> characters(std::string_view text);

// The number of characters of `text`.
std::size_t characterCount(std::string_view text);

// Calls `visit(begin, end)` with the byte range of each character of `text`, in order.
template <class F>
void forEachCharacter(std::string_view text, F&& visit);

// `text` in canonical composed form (NFC): the front end's tables compare words, characters and
// readings under canonical equivalence.
std::string canonical(std::string_view text);

// `text` without the spaces and tabs (tab and the Unicode space separators) at its ends.
std::string_view trimSpacesAndTabs(std::string_view text);

namespace detail {
// The byte offsets of the character boundaries of `text`, 0 and text.size() included (one offset
// for empty text); kept in a buffer of the calling thread, valid until its next call.
const std::vector<std::size_t>& characterBoundaries(std::string_view text);
}  // namespace detail

template <class F>
void forEachCharacter(std::string_view text, F&& visit) {
    const auto& bounds = detail::characterBoundaries(text);
    for (std::size_t i = 1; i < bounds.size(); ++i) visit(bounds[i - 1], bounds[i]);
}

}  // namespace vocalith::mandarin
