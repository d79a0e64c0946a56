/*
 * Answers a single spoken text from the custom rules, or else with the trimmed text, and returns
 * single written texts trimmed. The sentence functions only cut and rejoin their text, which can
 * change its spacing but not its words. Options, language codes and span limits have no effect on
 * the results here.
 */
#include "textnorm/core/RuleOperations.h"

#include "textnorm/core/CustomRules.h"
#include "textnorm/core/Pretokenize.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright {

namespace {

std::string trimmed(std::string_view text) { return std::string(trim_whitespace(text)); }

// The English spoken-to-written chain as far as it exists: the custom rules.
std::string normalize_impl(std::string_view text) {
    // Trimmed before the lookup, so the rules and the fallback see the same text.
    const std::string t = trimmed(text);
    if (auto written = custom_rules::parse(t)) return std::move(*written);
    return t;
}

// Runs of white space shrink to one blank and closing marks may gain one: "(a)b" becomes "(a) b".
std::string rejoin(std::string_view text) {
    std::string out;
    for (const auto& token : pretokenize(text)) append_with_prefix(out, token.prefix, token.text);
    return out;
}

}  // namespace

std::string normalize(std::string_view text) { return normalize_impl(text); }

std::string normalize_with_options(std::string_view text, const NormalizeOptions&) { return normalize_impl(text); }

std::string normalize_sentence(std::string_view text) { return rejoin(text); }

std::string normalize_sentence_with_options(std::string_view text, const NormalizeOptions&) { return rejoin(text); }

std::string normalize_sentence_with_max_span_lang(std::string_view text, std::string_view, std::uint32_t) {
    return rejoin(text);
}

std::string tn_normalize(std::string_view text) { return trimmed(text); }

std::string tn_normalize_lang(std::string_view text, std::string_view) { return trimmed(text); }

std::string tn_normalize_sentence_with_max_span(std::string_view text, std::uint32_t) { return rejoin(text); }

std::string tn_normalize_sentence_with_max_span_lang(std::string_view text, std::string_view, std::uint32_t) {
    return rejoin(text);
}

}  // namespace lexwright
