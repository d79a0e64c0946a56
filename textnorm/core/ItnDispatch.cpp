/*
 * Turns spoken-form text into written form, choosing the method by language code. English, German,
 * Spanish and French use a chain, an ordered table of rules that each either answer for the whole
 * text or decline; Hindi, Japanese and Chinese use a pipeline, an ordered table of stages that
 * rewrite the text. normalize_with_lang looks for a chain first, then for a pipeline, and treats
 * any other code as English. The tables are constant, so the only state that can change between
 * calls is the custom rule table, which sits behind its own lock.
 */
#include "textnorm/core/ItnDispatch.h"

#include "textnorm/core/CustomRules.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Word.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Telephone.h"
#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/itn/de/Punctuation.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/de/Telephone.h"
#include "textnorm/itn/es/Whitelist.h"
#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/es/Time.h"
#include "textnorm/itn/es/Date.h"
#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/es/Electronic.h"
#include "textnorm/itn/es/Ordinal.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/es/Telephone.h"
#include "textnorm/itn/fr/Whitelist.h"
#include "textnorm/itn/fr/Punctuation.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/itn/fr/Date.h"
#include "textnorm/itn/fr/Money.h"
#include "textnorm/itn/fr/Measure.h"
#include "textnorm/itn/fr/Electronic.h"
#include "textnorm/itn/fr/Ordinal.h"
#include "textnorm/itn/fr/Fraction.h"
#include "textnorm/itn/fr/Decimal.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/fr/Telephone.h"
#include "textnorm/itn/fr/Word.h"
#include "textnorm/itn/hi/Whitelist.h"
#include "textnorm/itn/hi/Money.h"
#include "textnorm/itn/hi/Date.h"
#include "textnorm/itn/hi/Time.h"
#include "textnorm/itn/hi/Measure.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/CardinalPass.h"
#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Address.h"
#include "textnorm/itn/ja/Fraction.h"
#include "textnorm/itn/ja/Decimal.h"
#include "textnorm/itn/ja/Date.h"
#include "textnorm/itn/ja/Time.h"
#include "textnorm/itn/ja/Ordinal.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/zh/Whitelist.h"
#include "textnorm/itn/zh/Money.h"
#include "textnorm/itn/zh/Fraction.h"
#include "textnorm/itn/zh/Time.h"
#include "textnorm/itn/zh/Decimal.h"
#include "textnorm/itn/zh/Date.h"
#include "textnorm/itn/zh/Ordinal.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/unicode/Utf8.h"

#include <array>

namespace lexwright {

namespace {

// Builds the label and the function address from the same two words, so they cannot drift apart:
// (en, date) gives "itn::en::date::parse" and &itn::en::date::parse.
#define LEXW_ITN_RULE(lang, category) NamedRule{"itn::" #lang "::" #category "::parse", &itn::lang::category::parse}
// Stages also name their function, because not every one is called `process`; the last Japanese
// and Chinese stages are not.
#define LEXW_ITN_STAGE(lang, category, fn) NamedStage{"itn::" #lang "::" #category "::" #fn, &itn::lang::category::fn}

// Stands first in every chain, so a user's rule wins over a built-in one for the same text.
constexpr NamedRule kCustomRules{"custom_rules::parse", &custom_rules::parse};

// The order is the priority: normalize_impl stops at the first rule that answers, so a text that
// two rules accept goes to the earlier one. Moving an entry can change results without any rule
// changing.
constexpr std::array kItnEnglish{
    kCustomRules,
    LEXW_ITN_RULE(en, whitelist), LEXW_ITN_RULE(en, punctuation), LEXW_ITN_RULE(en, word),
    LEXW_ITN_RULE(en, time),      LEXW_ITN_RULE(en, date),        LEXW_ITN_RULE(en, money),
    LEXW_ITN_RULE(en, measure),   LEXW_ITN_RULE(en, decimal),     LEXW_ITN_RULE(en, telephone),
    LEXW_ITN_RULE(en, electronic), LEXW_ITN_RULE(en, fraction),   LEXW_ITN_RULE(en, ordinal),
    LEXW_ITN_RULE(en, cardinal),
};

// The aviation reading of a single text: these five, then the ordinary chain.
constexpr std::array kItnEnglishAviation{
    kCustomRules,
    LEXW_ITN_RULE(en, whitelist), LEXW_ITN_RULE(en, punctuation), LEXW_ITN_RULE(en, word),
    NamedRule{"itn::en::cardinal::parse_aviation", &itn::en::cardinal::parse_aviation},
};

// German and Spanish try ordinal before fraction and telephone last.
#define LEXW_ITN_DE_ORDER(lang)                                                                          \
    constexpr std::array kChain_##lang{                                                                  \
        kCustomRules,                                                                                    \
        LEXW_ITN_RULE(lang, whitelist), LEXW_ITN_RULE(lang, punctuation), LEXW_ITN_RULE(lang, time),     \
        LEXW_ITN_RULE(lang, date),      LEXW_ITN_RULE(lang, money),       LEXW_ITN_RULE(lang, measure),  \
        LEXW_ITN_RULE(lang, electronic), LEXW_ITN_RULE(lang, ordinal),    LEXW_ITN_RULE(lang, fraction), \
        LEXW_ITN_RULE(lang, decimal),   LEXW_ITN_RULE(lang, cardinal),    LEXW_ITN_RULE(lang, telephone), \
    }

// Defines kChain_de, and the next line kChain_es. Both languages share one order, so an edit to
// the macro body changes both.
LEXW_ITN_DE_ORDER(de);
LEXW_ITN_DE_ORDER(es);

// French has a word rule after punctuation and tries fraction before ordinal.
constexpr std::array kChain_fr{
    kCustomRules,
    LEXW_ITN_RULE(fr, whitelist), LEXW_ITN_RULE(fr, punctuation), LEXW_ITN_RULE(fr, word),
    LEXW_ITN_RULE(fr, time),      LEXW_ITN_RULE(fr, date),        LEXW_ITN_RULE(fr, money),
    LEXW_ITN_RULE(fr, measure),   LEXW_ITN_RULE(fr, electronic),  LEXW_ITN_RULE(fr, fraction),
    LEXW_ITN_RULE(fr, ordinal),   LEXW_ITN_RULE(fr, decimal),     LEXW_ITN_RULE(fr, cardinal),
    LEXW_ITN_RULE(fr, telephone),
};

// Decomposition comes first so that the later stages meet those Hindi letters in one spelling
// only, base consonant plus nukta, whichever way the input wrote them.
constexpr std::array kPipeline_hi{
    NamedStage{"nukta decomposition", &decompose_nukta},
    LEXW_ITN_STAGE(hi, whitelist, process), LEXW_ITN_STAGE(hi, money, process),
    LEXW_ITN_STAGE(hi, date, process),      LEXW_ITN_STAGE(hi, time, process),
    LEXW_ITN_STAGE(hi, measure, process),   LEXW_ITN_STAGE(hi, fraction, process),
    LEXW_ITN_STAGE(hi, ordinal, process),   LEXW_ITN_STAGE(hi, decimal, process),
    LEXW_ITN_STAGE(hi, cardinal, process),  LEXW_ITN_STAGE(hi, telephone, process),
    LEXW_ITN_STAGE(hi, address, process),
};

// Like the other two pipelines, this one has no custom rule entry, so rules added by the user are
// not consulted through it.
constexpr std::array kPipeline_ja{
    LEXW_ITN_STAGE(ja, fraction, process), LEXW_ITN_STAGE(ja, decimal, process),
    LEXW_ITN_STAGE(ja, date, process),     LEXW_ITN_STAGE(ja, time, process),
    LEXW_ITN_STAGE(ja, ordinal, process),  LEXW_ITN_STAGE(ja, cardinal, replace_kanji_numbers),
};

constexpr std::array kPipeline_zh{
    LEXW_ITN_STAGE(zh, whitelist, process), LEXW_ITN_STAGE(zh, money, process),
    LEXW_ITN_STAGE(zh, fraction, process),  LEXW_ITN_STAGE(zh, time, process),
    LEXW_ITN_STAGE(zh, decimal, process),   LEXW_ITN_STAGE(zh, date, process),
    LEXW_ITN_STAGE(zh, ordinal, process),   LEXW_ITN_STAGE(zh, cardinal, replace_zh_numbers),
};

#undef LEXW_ITN_DE_ORDER
#undef LEXW_ITN_STAGE
#undef LEXW_ITN_RULE

// Kept as strings rather than characters because the last mark, the ellipsis, takes three bytes in
// UTF-8.
constexpr std::array<std::string_view, 7> kTrailingMarks{"!", "?", ".", ",", ";", ":", "\u2026"};

// Must name the same languages as itn_chain_rules. A code listed only there would be read as
// English by normalize_with_lang, and one listed only here would get an empty chain.
bool serves_chain(std::string_view language) { return language == "de" || language == "es" || language == "fr"; }

}  // namespace

Chain itn_chain_en_rules() { return kItnEnglish; }

// "en" is not served here and gives an empty chain, as an unknown code does; the English rules
// come from itn_chain_en_rules.
Chain itn_chain_rules(std::string_view language) {
    if (language == "de") return kChain_de;
    if (language == "es") return kChain_es;
    if (language == "fr") return kChain_fr;
    return {};
}

// An empty pipeline tells normalize_with_lang that the language has none.
Pipeline itn_pipeline(std::string_view language) {
    if (language == "hi") return kPipeline_hi;
    if (language == "ja") return kPipeline_ja;
    if (language == "zh") return kPipeline_zh;
    return {};
}

// Trims for itself, so " Second " counts, while "second." with its seven bytes does not. Testing
// the size first spares longer texts the lower-casing.
bool is_lone_second(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    return t.size() == 6 && ascii_lower(t) == "second";
}

// Asks the English rules in table order and returns the first answer.
std::string normalize_impl(std::string_view text, bool keep_lone_second) {
    const std::string_view t = trim_whitespace(text);
    const bool skip_ordinal = keep_lone_second && is_lone_second(t);
    for (const auto& rule : kItnEnglish) {
        // The ordinal rule is recognised by its function address, not by its label or position, so
        // the table can be reordered freely. The other rules still get their turn at the lone
        // word.
        if (skip_ordinal && rule.parse == &itn::en::ordinal::parse) continue;
        if (auto written = rule.parse(t)) return std::move(*written);
    }
    // Text that no rule answers comes back unchanged except for the blanks around it.
    return std::string(t);
}

std::optional<std::string> itn_chain(std::string_view language, std::string_view text) {
    return first_answer(itn_chain_rules(language), text);
}

// Cuts off a single mark: "zwanzig ?" gives "zwanzig" and "?", while "zwanzig?!" gives "zwanzig?"
// and "!". A text that is nothing but a mark gives no split. The returned mark views the constant
// table and the rest is a copy, so neither depends on the caller's text.
std::optional<std::pair<std::string, std::string_view>> split_trailing_punct(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    for (std::string_view mark : kTrailingMarks) {
        if (!t.ends_with(mark)) continue;
        const std::string_view before = trim_whitespace(t.substr(0, t.size() - mark.size()));
        if (!before.empty()) return std::pair{std::string(before), mark};
    }
    return std::nullopt;
}

std::string decompose_nukta(std::string_view text) {
    // U+0958..U+095F are E0 A5 98..9F; each becomes its base consonant and U+093C.
    static constexpr std::array<char32_t, 8> kBase{0x0915, 0x0916, 0x0917, 0x091C, 0x0921, 0x0922, 0x092B, 0x092F};
    std::string out;
    // Each replaced letter grows from three bytes to six, so half as much again is only an
    // estimate; a text dense with such letters makes the string grow further.
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        // The bound keeps both look-ahead reads inside the text, so a sequence cut off at the end
        // falls through to the plain copy below.
        if (i + 2 < text.size() && text[i] == '\xE0' && text[i + 1] == '\xA5') {
            // Made unsigned because char may be signed, and then 0x98 would be negative and fail
            // the range test.
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (third >= 0x98 && third <= 0x9F) {
                // The third byte indexes the table: E0 A5 9C is U+095C, 0x9C - 0x98 is 4, and the
                // output is U+0921 followed by U+093C.
                unicode::append_utf8(out, kBase[third - 0x98]);
                unicode::append_utf8(out, 0x093C);
                i += 3;
                continue;
            }
        }
        // Everything else is copied byte by byte, which leaves other multi-byte characters intact.
        out += text[i++];
    }
    return out;
}

std::string normalize(std::string_view text) { return normalize_impl(text, false); }

// Only the two flags matter here; the span limit in the options is not read. The aviation table
// has no ordinal rule, so keep_lone_second takes effect only in the ordinary chain behind it.
std::string normalize_with_options(std::string_view text, const NormalizeOptions& options) {
    if (options.aviation_numbers) {
        const std::string_view t = trim_whitespace(text);
        if (auto written = first_answer(kItnEnglishAviation, t)) return std::move(*written);
        return normalize_impl(t, options.keep_lone_second);
    }
    return normalize_impl(text, options.keep_lone_second);
}

// Trims once, then takes the first path that fits the language: chain, pipeline, or English.
std::string normalize_with_lang(std::string_view text, std::string_view language) {
    const std::string_view t = trim_whitespace(text);
    if (serves_chain(language)) {
        // The whole text goes first, mark included, so a rule that covers the punctuation itself
        // wins over the split below.
        if (auto written = itn_chain(language, t)) return std::move(*written);
        if (const auto split = split_trailing_punct(t)) {
            if (auto written = itn_chain(language, split->first)) {
                // The mark is put back after a blank, even if the input had none: when the chain
                // answers "20" for "zwanzig", "zwanzig." becomes "20 .".
                return *written + " " + std::string(split->second);
            }
        }
        // A last try for French, for a number word followed by one other word: if "vingt" reads as
        // 20, "vingt chats" becomes "20 chats". Values below 10 stay in words, and the second word
        // keeps its case.
        if (language == "fr") {
            const auto words = split_whitespace(t);
            if (words.size() == 2) {
                const auto value = itn::fr::cardinal::words_to_number(to_lower(words[0]));
                if (value && *value >= 10) return to_decimal(*value) + " " + std::string(words[1]);
            }
        }
        // A chain language ends here with the trimmed text and never falls through to the English
        // rules.
        return std::string(t);
    }
    if (const auto pipeline = itn_pipeline(language); !pipeline.empty()) return run_pipeline(pipeline, t);
    // Reached by "en" and by every code that has neither chain nor pipeline; a lone "second" is
    // open to the ordinal rule here.
    return normalize_impl(t, false);
}

}  // namespace lexwright
