#pragma once
// The rule-based operations behind the plain functions. The hand-written rules and the sentence
// mode are not here yet: until they land, each operation gives its answer for text that no rule
// recognises (single texts trimmed, sentences re-joined token by token), after the custom rules
// where its chain consults them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexwright {

struct NormalizeOptions {
    std::optional<std::uint32_t> max_span_tokens;  // unset: 16
    bool aviation_numbers = false;
    bool keep_lone_second = false;
};

inline constexpr std::uint32_t kDefaultMaxSpan = 16;

// Spoken to written.
std::string normalize(std::string_view text);
std::string normalize_with_options(std::string_view text, const NormalizeOptions& options);
std::string normalize_sentence(std::string_view text);
std::string normalize_sentence_with_options(std::string_view text, const NormalizeOptions& options);
std::string normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                  std::uint32_t max_span);

// Written to spoken.
std::string tn_normalize(std::string_view text);
std::string tn_normalize_lang(std::string_view text, std::string_view language);
std::string tn_normalize_sentence_with_max_span(std::string_view text, std::uint32_t max_span);
std::string tn_normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                     std::uint32_t max_span);

}  // namespace lexwright
