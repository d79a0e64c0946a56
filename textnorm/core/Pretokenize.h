#pragma once
// Cutting a sentence into tokens that remember the white space before them, and joining them back.

#include <string>
#include <string_view>
#include <vector>

namespace lexwright {

struct Pretoken {
    std::string text;         // never empty, no white space
    std::string_view prefix;  // "" or " " (static)
    bool operator==(const Pretoken&) const = default;
};

std::vector<Pretoken> pretokenize(std::string_view text);

// True for a token that is one mark cut off a word's edge (",", ".", ")" and the like).
bool is_edge_mark_token(std::string_view text);

// Appends `prefix` and `text`, putting a blank between a closing mark and a letter or digit.
void append_with_prefix(std::string& out, std::string_view prefix, std::string_view text);

}  // namespace lexwright
