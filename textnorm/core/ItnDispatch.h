#pragma once
// Spoken-to-written dispatch: the rule chains of English, German, Spanish and French (custom rules
// first), the pipelines of Hindi, Japanese and Chinese, and the extra steps of each language.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textnorm/core/RuleTables.h"

namespace lexwright {

// The English chain of a single text; its ordinal rule is skipped for a lone "second" when asked.
Chain itn_chain_en_rules();
// The chain of "de", "es" or "fr"; empty for any other code.
Chain itn_chain_rules(std::string_view language);
// The pipeline of "hi", "ja" or "zh"; empty for any other code.
Pipeline itn_pipeline(std::string_view language);

// The English single-text operation with its fallback (the trimmed text).
std::string normalize_impl(std::string_view text, bool keep_lone_second);

// The chain of "de", "es" or "fr" over the text as it is, without fallback.
std::optional<std::string> itn_chain(std::string_view language, std::string_view text);

// The trimmed text before a final "!", "?", ".", ",", ";", ":" or "…", and that mark.
std::optional<std::pair<std::string, std::string_view>> split_trailing_punct(std::string_view text);

// The eight precomposed Devanagari letters with a nukta (U+0958 to U+095F) decomposed.
std::string decompose_nukta(std::string_view text);

// A text that is the word "second" alone, in any case of its ASCII letters, after trimming.
bool is_lone_second(std::string_view text);

}  // namespace lexwright
