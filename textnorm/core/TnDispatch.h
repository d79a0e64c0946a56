#pragma once
// Written-to-spoken dispatch of the hand-written rules: which rules each language has and in which
// order they are tried.

#include <optional>
#include <string>
#include <string_view>

#include "textnorm/core/RuleTables.h"

namespace lexwright {

// The English chain of a single text, and the longer one of a sentence-mode span.
Chain tn_chain_en_single();
Chain tn_chain_en_span_rules();
// The ten-rule chain of "de", "es", "fr", "hi", "ja" or "zh"; empty for any other code.
Chain tn_chain_rules(std::string_view language);

// The English span chain over the text as it is; nothing for an empty text.
std::optional<std::string> tn_chain_en_span(std::string_view text);
// The ten-rule chain of the language over the text as it is, without fallback.
std::optional<std::string> tn_chain(std::string_view language, std::string_view text);

// True for the six languages with a ten-rule chain.
bool tn_has_chain(std::string_view language);

}  // namespace lexwright
