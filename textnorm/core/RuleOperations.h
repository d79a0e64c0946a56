#pragma once
// The rule-based operations behind the plain functions, in both directions: single texts
// (TnDispatch.cpp, ItnDispatch.cpp) and running text span by span (SentenceMode.cpp).

#include "textnorm/core/lexwright.h"

#include <cstddef>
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
// No span of the sentence mode is longer: a larger maximum reads longer runs in pieces of 64 tokens,
// so a long text costs time in proportion to its length, not to its cube.
inline constexpr std::uint32_t kMaxSpanCap = 64;

// The longest text the sentence operations read; a longer one throws std::length_error (the plain
// functions return NULL). Each byte may be tried in up to kMaxSpanCap spans.
inline constexpr std::size_t kMaxSentenceBytes = LEXW_MAX_SENTENCE_BYTES;
// The longest result of the spoken-to-written sentence operations (a longer one throws
// std::length_error) and the longest written form of a custom rule: a rule's written form replaces
// each of its spans, so without a bound a short text could grow without end.
inline constexpr std::size_t kMaxResultBytes = LEXW_MAX_RESULT_BYTES;

// Spoken to written.
std::string normalize(std::string_view text);
std::string normalize_with_options(std::string_view text, const NormalizeOptions& options);
std::string normalize_with_lang(std::string_view text, std::string_view language);
std::string normalize_sentence(std::string_view text);
std::string normalize_sentence_with_options(std::string_view text, const NormalizeOptions& options);
std::string normalize_sentence_lang(std::string_view text, std::string_view language);
std::string normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                  std::uint32_t max_span);
std::string normalize_sentence_impl(std::string_view text, std::uint32_t max_span, bool aviation_numbers,
                                    bool keep_lone_second);

// Written to spoken.
std::string tn_normalize(std::string_view text);
std::string tn_normalize_lang(std::string_view text, std::string_view language);
std::string tn_normalize_sentence(std::string_view text);
std::string tn_normalize_sentence_with_max_span(std::string_view text, std::uint32_t max_span);
std::string tn_normalize_sentence_lang(std::string_view text, std::string_view language);
std::string tn_normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                     std::uint32_t max_span);

}  // namespace lexwright
