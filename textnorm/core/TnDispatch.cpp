/*
 * Builds constant, ordered tables of written-to-spoken rules and runs a text through one of them.
 * Order is precedence: the first rule that answers gives the result. English has two tables, for a
 * single text and for a sentence span, while six other languages share one ten-rule layout. A
 * language code first selects a table. The chain functions then return an optional that is empty
 * when no rule reads the text, and the normalising functions at the end turn that into the trimmed
 * text itself, so they have a string to return in either case.
 */
#include "textnorm/core/TnDispatch.h"

#include "textnorm/core/RuleOperations.h"
#include "textnorm/tn/en/Whitelist.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/en/Fraction.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Range.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Serial.h"
#include "textnorm/tn/en/Word.h"
#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/zh/Whitelist.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Time.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/text/TextHelpers.h"

#include <array>

namespace lexwright {

namespace {

// Derives the label and the function pointer from the same two tokens, so they cannot drift apart:
// (en, money) gives "tn::en::money::parse" and &tn::en::money::parse. A rule therefore needs a
// parse function in a namespace of exactly that name.
#define LEXW_TN_RULE(lang, category) NamedRule{"tn::" #lang "::" #category "::parse", &tn::lang::category::parse}

// Moving an entry changes readings: with measure ahead of cardinal, "5 km" is offered as a
// quantity before the plain number rule sees it. The array length is deduced, so adding a rule
// needs no count.
constexpr std::array kTnEnglishSingle{
    LEXW_TN_RULE(en, whitelist), LEXW_TN_RULE(en, math),     LEXW_TN_RULE(en, roman),
    LEXW_TN_RULE(en, money),     LEXW_TN_RULE(en, measure),  LEXW_TN_RULE(en, date),
    LEXW_TN_RULE(en, time),      LEXW_TN_RULE(en, fraction), LEXW_TN_RULE(en, electronic),
    LEXW_TN_RULE(en, range),     LEXW_TN_RULE(en, telephone), LEXW_TN_RULE(en, ordinal),
    LEXW_TN_RULE(en, decimal),   LEXW_TN_RULE(en, cardinal),
};

// The span chain adds address after measure, and serial and word at the end.
constexpr std::array kTnEnglishSpan{
    LEXW_TN_RULE(en, whitelist), LEXW_TN_RULE(en, math),      LEXW_TN_RULE(en, roman),
    LEXW_TN_RULE(en, money),     LEXW_TN_RULE(en, measure),   LEXW_TN_RULE(en, address),
    LEXW_TN_RULE(en, date),      LEXW_TN_RULE(en, time),      LEXW_TN_RULE(en, fraction),
    LEXW_TN_RULE(en, electronic), LEXW_TN_RULE(en, range),    LEXW_TN_RULE(en, telephone),
    LEXW_TN_RULE(en, ordinal),   LEXW_TN_RULE(en, decimal),   LEXW_TN_RULE(en, cardinal),
    LEXW_TN_RULE(en, serial),    LEXW_TN_RULE(en, word),
};

// Defines one array per language, with the code pasted into its name: de gives kTen_de. It expands
// LEXW_TN_RULE where it is used, so both macros must stay defined until the last table below.
#define LEXW_TN_TEN(lang)                                                                              \
    constexpr std::array kTen_##lang{                                                                  \
        LEXW_TN_RULE(lang, whitelist), LEXW_TN_RULE(lang, money),      LEXW_TN_RULE(lang, measure),    \
        LEXW_TN_RULE(lang, date),      LEXW_TN_RULE(lang, time),       LEXW_TN_RULE(lang, electronic), \
        LEXW_TN_RULE(lang, telephone), LEXW_TN_RULE(lang, ordinal),    LEXW_TN_RULE(lang, decimal),    \
        LEXW_TN_RULE(lang, cardinal),                                                                  \
    }

// The six languages share one order, so a change to the macro shifts precedence in all of them.
LEXW_TN_TEN(de);
LEXW_TN_TEN(es);
LEXW_TN_TEN(fr);
LEXW_TN_TEN(hi);
LEXW_TN_TEN(ja);
LEXW_TN_TEN(zh);

#undef LEXW_TN_TEN
#undef LEXW_TN_RULE

}  // namespace

Chain tn_chain_en_single() { return kTnEnglishSingle; }
Chain tn_chain_en_span_rules() { return kTnEnglishSpan; }

// Codes are matched byte for byte, so "DE" or "de-DE" falls through to the empty chain. So does
// "en", whose two chains have their own functions.
Chain tn_chain_rules(std::string_view language) {
    if (language == "de") return kTen_de;
    if (language == "es") return kTen_es;
    if (language == "fr") return kTen_fr;
    if (language == "hi") return kTen_hi;
    if (language == "ja") return kTen_ja;
    if (language == "zh") return kTen_zh;
    return {};
}

// Asks the lookup itself rather than a second list of codes, so a language added there is
// recognised here too.
bool tn_has_chain(std::string_view language) { return !tn_chain_rules(language).empty(); }

std::optional<std::string> tn_chain_en_span(std::string_view text) {
    // An empty span is turned away before a rule is tried.
    if (text.empty()) return std::nullopt;
    return first_answer(kTnEnglishSpan, text);
}

// Does not trim, and an unknown language just means no rule to try; callers that want English
// instead must test tn_has_chain first.
std::optional<std::string> tn_chain(std::string_view language, std::string_view text) {
    return first_answer(tn_chain_rules(language), text);
}

std::string tn_normalize(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    // Moves the string out of the optional, since returning *spoken directly would copy it.
    if (auto spoken = first_answer(kTnEnglishSingle, t)) return std::move(*spoken);
    return std::string(t);
}

// Any code without a ten-rule chain reads as English, so "en", "EN" and "pt" take the same path. A
// language with a chain never falls back to the English rules: text its own rules do not read
// comes back trimmed.
std::string tn_normalize_lang(std::string_view text, std::string_view language) {
    const std::string_view t = trim_whitespace(text);
    if (!tn_has_chain(language)) return tn_normalize(t);
    if (auto spoken = tn_chain(language, t)) return std::move(*spoken);
    return std::string(t);
}

}  // namespace lexwright
