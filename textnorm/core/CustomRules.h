#pragma once
// The process-wide custom spoken-to-written rules: a spoken form and the written form to put in
// its place, consulted first by the English, German, Spanish and French spoken-to-written chains.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright::custom_rules {

inline constexpr std::size_t kMaxSpokenTokens = 64;

// Spoken forms are stored lower-cased and trimmed (looked up the same way), so a form given with
// blanks around it is still found. Adding a stored form again replaces its written form in place.
// A spoken form of more than kMaxSpokenTokens sentence tokens, or a written form of more than
// kMaxResultBytes bytes, throws std::length_error and leaves the table as it was.
void add_rule(std::string_view spoken, std::string_view written);
bool remove_rule(std::string_view spoken);
void clear_rules();
std::size_t rule_count();

// The written form of the rule whose spoken form equals the whole text, or nothing.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::custom_rules
