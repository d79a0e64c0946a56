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

// pretokenize, with every token cut further where Chinese or Japanese script meets another script
// ("我有", "3", "个苹果") and around the CJK marks (。、，「」 and their kin), which become tokens of
// their own: Chinese and Japanese write no blanks between words. The first piece of a token keeps
// its prefix, the others have none.
std::vector<Pretoken> pretokenize_cjk(std::string_view text);

// True for a token that is one of the CJK marks pretokenize_cjk cuts off ("。", "、").
bool is_cjk_mark_token(std::string_view text);

// True for a token that is one mark cut off a word's edge (",", ".", ")" and the like).
bool is_edge_mark_token(std::string_view text);

// Appends `prefix` and `text`, putting a blank between a closing mark and a letter or digit.
void append_with_prefix(std::string& out, std::string_view prefix, std::string_view text);

}  // namespace lexwright
