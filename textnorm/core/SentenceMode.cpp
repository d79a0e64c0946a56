#include "textnorm/core/SentenceMode.h"

#include "textnorm/core/CustomRules.h"
#include "textnorm/core/ItnDispatch.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/core/TnDispatch.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/en/Punctuation.h"
#include "textnorm/itn/en/Money.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/en/Decimal.h"
#include "textnorm/itn/en/Fraction.h"
#include "textnorm/itn/en/Ordinal.h"
#include "textnorm/text/SentenceEnd.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/zh/Time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace lexwright {

namespace {

static_assert(custom_rules::kMaxSpokenTokens == kMaxSpanCap, "a custom rule must fit in the longest span");

#define LEXW_ITN_RULE(category) NamedRule{"itn::en::" #category "::parse", &itn::en::category::parse}

// Money and measure come before date and time here, and there is no word or telephone rule.
constexpr std::array kItnEnglishSpan{
    SpanRule{NamedRule{"custom_rules::parse", &custom_rules::parse}, SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(whitelist), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(punctuation), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(money), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(measure), SpanCondition::Always},
    SpanRule{NamedRule{"itn::en::cardinal::parse_aviation", &itn::en::cardinal::parse_aviation},
             SpanCondition::AviationOnly},
    SpanRule{LEXW_ITN_RULE(date), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(time), SpanCondition::Always},
    SpanRule{NamedRule{"itn::en::time::parse_score", &itn::en::time::parse_score}, SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(electronic), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(decimal), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(fraction), SpanCondition::Always},
    SpanRule{LEXW_ITN_RULE(ordinal), SpanCondition::UnlessLoneSecond},
    SpanRule{LEXW_ITN_RULE(cardinal), SpanCondition::PlainOnly},
};

#undef LEXW_ITN_RULE

std::size_t word_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; !next_word(text, pos).empty();) ++count;
    return count;
}

// The marks the tokeniser cuts off as tokens of their own and that no chain reads alone.
bool is_mark_token(std::string_view token) {
    constexpr std::string_view kMarks = "!\"'(),.:;?[]`{}";
    return token.find_first_not_of(kMarks) == std::string_view::npos;
}

// Sentences are read in time that grows with their length times the span: past the limit, an error.
void check_sentence_size(std::string_view text) {
    if (text.size() > kMaxSentenceBytes) {
        throw std::length_error("a sentence of more than " + std::to_string(kMaxSentenceBytes) +
                                " bytes is not normalised");
    }
}

bool usable(const std::optional<std::string>& result, std::string_view span) {
    if (!result) return false;
    const std::string_view t = trim_whitespace(*result);
    return !t.empty() && t != span;
}

// A byte of a letter: ASCII, or any byte of a character beyond ASCII. Digits stay out, so that "1990's"
// still reads its number.
bool is_letter_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// True when the tokens before and after `e` are pieces of one word that the tokeniser cut at an
// apostrophe ("o", "'", "clock"): a span ending there would read the piece as a word of its own, as
// "three four o" reads 340 in "three four o'clock".
bool inside_word(std::span<const Pretoken> tokens, std::size_t e) {
    if (e == 0 || e >= tokens.size() || !tokens[e].prefix.empty()) return false;
    const std::string& before = tokens[e - 1].text;
    const std::string& after = tokens[e].text;
    if (after == "'")
        return e + 1 < tokens.size() && tokens[e + 1].prefix.empty() && is_letter_byte(before.back()) &&
               is_letter_byte(tokens[e + 1].text.front());
    if (before == "'")
        return e >= 2 && tokens[e - 1].prefix.empty() && is_letter_byte(tokens[e - 2].text.back()) &&
               is_letter_byte(after.front());
    return false;
}

// Marks at the end of a span that the rule passed over ("2 mai 2024," read as the date alone) come
// back after its reading: the reading does not end with them, and the span without them reads the
// same. A full stop inside the text may be an abbreviation's, read with it ("Dr. Smith" is "doctor
// Smith"): only the text's last one comes back.
void append_passed_marks(std::string& out, std::span<const Pretoken> span_tokens, bool at_text_end,
                         const std::vector<std::size_t>& ends, const std::string& result, std::string_view span,
                         const SpanFunction& chain) {
    const auto passable = [&](std::size_t j) {
        const Pretoken& t = span_tokens[j];
        if (!t.prefix.empty() || !is_edge_mark_token(t.text)) return false;
        return t.text != "." || (at_text_end && j + 1 == span_tokens.size());
    };
    std::size_t marks = span_tokens.size();
    while (marks > 1 && passable(marks - 1)) --marks;
    if (marks == span_tokens.size()) return;
    const std::string_view passed = span.substr(ends[marks - 1]);
    if (std::string_view(result).ends_with(passed)) return;
    const auto without = chain(span.substr(0, ends[marks - 1]));
    if (!without || *without != result) return;
    out += passed;
}

// The full stop a reading took ("etc.", "300 BC.") comes back after it where it ends the sentence.
// A text that is one reading ("Dr.", "9:05 a.m.") is no sentence.
void keep_sentence_stop(std::string& out, std::span<const Pretoken> tokens, std::size_t begin, std::size_t end,
                        std::string_view language) {
    if (language.empty() || end - begin < 2 || tokens[end - 1].text != "." || !tokens[end - 1].prefix.empty()) return;
    if (begin == 0 && end == tokens.size()) return;
    if (out.ends_with('.')) return;
    const bool followed = end < tokens.size() && !tokens[end].prefix.empty();
    if (end < tokens.size() && !followed) return;
    if (!full_stop_ends_sentence(language, tokens[end - 2].text, followed ? std::string_view(tokens[end].text) : "")) return;
    while (out.ends_with(' ')) out.pop_back();
    if (!out.ends_with('.')) out += '.';
}

std::string tn_sentence(std::string_view text, std::uint32_t max_span, const SpanFunction& chain,
                        const SpanEndCheck& refused, std::string_view language) {
    const std::string_view t = trim_whitespace(text);
    if (t.empty()) return {};
    const auto tokens = pretokenize(replace_all(t, "``", "\""));
    return span_search(tokens, max_span, chain, refused, {}, std::numeric_limits<std::size_t>::max(), language);
}

// "01.02.2025." is a date and the sentence's stop: the span with the stop is no telephone number.
bool digit_date_before_stop(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
    if (end - begin != 2 || tokens[end - 1].text != "." || !tokens[end - 1].prefix.empty()) return false;
    const std::string_view t = tokens[begin].text;
    std::size_t pieces = 0;
    for (std::size_t from = 0; from <= t.size(); ++pieces) {
        const std::size_t dot = std::min(t.find('.', from), t.size());
        const std::size_t digits = dot - from;
        if (digits == 0 || digits > 4 || t.substr(from, digits).find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        from = dot + 1;
    }
    return pieces == 3;
}

// A written-to-spoken span never starts with a mark that ends what is before it ("Monday, Jan 5"):
// a rule would read past the mark and the words around it would meet.
bool starts_with_closing_mark(std::span<const Pretoken> tokens, std::size_t begin, std::size_t) {
    const std::string& t = tokens[begin].text;
    return t.size() == 1 && std::string_view(",;:!?").find(t[0]) != std::string_view::npos;
}

// Spanish and French write a monarch's numeral with no stop: a lone "I", "V" or "X" after a
// capitalised word with a stop after it is a name's initial ("Marie X., 34 ans", "Luis V. Pérez").
// A unit after a number keeps its stop ("220 V.").
bool initial_after_name(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
    if (starts_with_closing_mark(tokens, begin, end)) return true;
    if (end - begin < 2 || end >= tokens.size() || tokens[end].text != "." || !tokens[end].prefix.empty()) return false;
    const std::string_view letter = tokens[end - 1].text, name = tokens[end - 2].text;
    if ((letter != "I" && letter != "V" && letter != "X") || tokens[end - 1].prefix.empty()) return false;
    const auto first = static_cast<unsigned char>(name.front());
    return first >= 0x80 || (first >= 'A' && first <= 'Z');
}

// A Chinese score's words may reach past the span: "所" before "以5:30胜", "利" after it, "的" after
// "输了9:30" make the numbers a time.
bool chinese_score_undone(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
    // Most spans hold no colon: look before joining their text.
    const auto colon = [](const Pretoken& t) { return std::string_view(t.text).find(':') != std::string_view::npos; };
    if (std::none_of(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(end), colon)) {
        return false;
    }
    std::string text = tokens[begin].text;
    for (std::size_t k = begin + 1; k < end; ++k) text += std::string(tokens[k].prefix) + tokens[k].text;
    const std::string_view before = begin > 0 && tokens[begin].prefix.empty() ? std::string_view(tokens[begin - 1].text) : "";
    const std::string_view after = end < tokens.size() && tokens[end].prefix.empty() ? std::string_view(tokens[end].text) : "";
    return tn::zh::time::score_undone_by(before, text, after);
}

// Chinese and Japanese: tokens cut where the script changes, each reading set off by a blank before
// it from the characters or the reading before it ("我有 san个苹果。"), as the grammar path writes it.
std::string tn_sentence_cjk(std::string_view text, std::uint32_t max_span, std::string_view language) {
    const std::string_view t = trim_whitespace(text);
    if (t.empty()) return {};
    const auto tokens = pretokenize_cjk(replace_all(t, "``", "\""));
    const auto chain = [&](std::string_view span) {
        auto reading = tn_chain(language, span);
        if (reading && !reading->empty() && reading->front() != ' ') reading->insert(0, 1, ' ');
        return reading;
    };
    // A span never ends with a CJK mark: no rule reads one, and a rule that passed over it would lose
    // it. Nor does it start with a hyphen cut off CJK text before it, which joins and signs nothing.
    const auto refused = [&](std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
        const bool joiningHyphen = begin > 0 && end - begin > 1 && tokens[begin].text == "-" && tokens[begin].prefix.empty();
        return starts_with_closing_mark(tokens, begin, end) || is_cjk_mark_token(tokens[end - 1].text) || joiningHyphen ||
               (language == "zh" && chinese_score_undone(tokens, begin, end));
    };
    const std::string read = span_search(tokens, max_span, chain, refused);
    // The blank before a reading is one, also where the text had one.
    std::string out;
    out.reserve(read.size());
    for (char c : trim_whitespace(read)) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// "Main St." before a capitalised name: the abbreviation is the name's title ("Main St. Louis" is
// "Main saint Louis"), so the street's reading is not tried.
bool english_title_before_name(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
    const auto is_stop = [&](std::size_t k) { return tokens[k].text == "." && tokens[k].prefix.empty(); };
    std::size_t abbreviation = end - 1, next = end;
    if (abbreviation > begin && is_stop(abbreviation)) --abbreviation;
    else if (next < tokens.size() && is_stop(next)) ++next;
    if (abbreviation != begin + 1 || !contains(tn::en::address::TITLES_BEFORE_NAMES, tokens[abbreviation].text)) return false;
    return next < tokens.size() && !tokens[next].prefix.empty() && tn::en::address::is_capitalised_name(tokens[next].text);
}

// Words the English whitelist would read as abbreviations: "in" after a number is inches only where
// no word follows it ("1 in 5 people" is no measure), and "in." or "No." alone before a sentence's end
// are the words ("He went in.", "He said No.").
bool english_word_not_abbreviation(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end) {
    if (starts_with_closing_mark(tokens, begin, end) || english_title_before_name(tokens, begin, end) ||
        digit_date_before_stop(tokens, begin, end))
        return true;
    const bool followed = end < tokens.size();
    const auto first = followed ? static_cast<unsigned char>(tokens[end].text.front()) : 0;
    if (end - begin >= 2 && tokens[end - 1].text == "in") {
        return followed && !tokens[end].prefix.empty() && (first >= 0x80 || std::isalnum(first));
    }
    if (end - begin == 2 && tokens[end - 1].text == "." && tokens[end - 1].prefix.empty() &&
        (tokens[begin].text == "in" || tokens[begin].text == "No")) {
        return !followed || std::isupper(first);
    }
    return false;
}

std::string itn_sentence(std::string_view text, std::uint32_t max_span, const SpanFunction& chain,
                         std::span<const std::string_view> carriers) {
    const auto tokens = pretokenize(trim_whitespace(text));
    return span_search(tokens, max_span, chain, {}, carriers, kMaxResultBytes);
}

// The words that carry a spoken number on: its scales and the currencies whose amounts it counts. A
// span that stops before one of them leaves the number short of its own word ("two hundred and three
// | hundred", "three euros and four | euros").
constexpr std::array<std::string_view, 12> kCarriersEn{"hundred", "thousand", "million", "billion", "trillion",
                                                       "quadrillion", "dollars", "dollar", "cents", "cent",
                                                       "euros", "euro"};
constexpr std::array<std::string_view, 9> kCarriersDe{"hundert", "tausend", "million", "millionen", "milliarde",
                                                      "milliarden", "billion", "euro", "cent"};
constexpr std::array<std::string_view, 12> kCarriersEs{"mil",   "millón",   "millones", "millardo",
                                                       "millardos", "billón", "billones", "euros",
                                                       "euro",  "céntimos", "dólares",  "pesos"};
constexpr std::array<std::string_view, 11> kCarriersFr{"cent",     "cents",     "mille", "million",  "millions",
                                                       "milliard", "milliards", "euros", "centimes", "euro",
                                                       "dollars"};

std::span<const std::string_view> number_carriers(std::string_view language) {
    if (language == "de") return kCarriersDe;
    if (language == "es") return kCarriersEs;
    if (language == "fr") return kCarriersFr;
    return kCarriersEn;
}

// True when `token` is one of the words, compared without regard to ASCII case.
bool is_carrier_token(std::string_view token, std::span<const std::string_view> carriers) {
    for (std::string_view word : carriers) {
        if (word.size() != token.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) {
            const char c = token[k];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == word[k];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

std::string span_search(std::span<const Pretoken> tokens, std::uint32_t max_span, const SpanFunction& chain,
                        const SpanEndCheck& refused, std::span<const std::string_view> carriers,
                        std::size_t max_result, std::string_view stop_language) {
    const std::size_t m = std::clamp<std::uint32_t>(max_span, 1, kMaxSpanCap);
    const std::size_t n = tokens.size();
    std::string out;
    std::string longest;
    std::vector<std::size_t> ends;  // ends[k]: length of the span text of k + 1 tokens
    // Lower-cased and split once per place for every rule; reset only once `longest` is built.
    SharedSpan shared;
    std::size_t firstWord = 0;  // the first token at or after i that is not only marks
    for (std::size_t i = 0; i < n;) {
        if (firstWord < i) firstWord = i;
        while (firstWord < n && is_mark_token(tokens[firstWord].text)) ++firstWord;
        // Every shorter span text is a prefix of the longest one: build that once.
        const std::size_t last = std::min(i + m, n);
        longest.assign(tokens[i].text);
        ends.assign(1, longest.size());
        for (std::size_t j = i + 1; j < last; ++j) {
            longest += tokens[j].prefix;
            longest += tokens[j].text;
            ends.push_back(longest.size());
        }
        std::size_t taken = 0;
        shared.reset(longest);
        const auto take = [&](std::size_t e) {
            const std::string_view span = std::string_view(longest).substr(0, ends[e - i - 1]);
            auto result = chain(span);
            if (!usable(result, span)) return false;
            append_with_prefix(out, tokens[i].prefix, *result);
            append_passed_marks(out, tokens.subspan(i, e - i), e == n, ends, *result, span, chain);
            keep_sentence_stop(out, tokens, i, e, stop_language);
            taken = e;
            return true;
        };
        const auto before_carrier = [&](std::size_t e) {
            return e < n && !tokens[e].prefix.empty() && is_carrier_token(tokens[e].text, carriers);
        };
        // Spans made only of marks are not tried: no chain reads them. A span before a word that
        // carries its number on is tried only when no other span here reads.
        bool deferred = false;
        const auto skipped = [&](std::size_t e) { return inside_word(tokens, e) || (refused && refused(tokens, i, e)); };
        for (std::size_t e = last; e > i && e > firstWord; --e) {
            if (skipped(e)) continue;
            if (before_carrier(e)) {
                deferred = true;
                continue;
            }
            if (take(e)) break;
        }
        for (std::size_t e = last; deferred && taken == 0 && e > i && e > firstWord; --e) {
            if (!skipped(e) && before_carrier(e) && take(e)) break;
        }
        if (taken != 0) {
            i = taken;
        } else {
            append_with_prefix(out, tokens[i].prefix, tokens[i].text);
            ++i;
        }
        if (out.size() > max_result) {
            throw std::length_error("a reading of more than " + std::to_string(max_result) + " bytes is not given");
        }
    }
    return out;
}

std::span<const SpanRule> itn_chain_en_span_rules() { return kItnEnglishSpan; }

std::optional<std::string> itn_chain_en_span(std::string_view span, bool aviation_numbers, bool keep_lone_second) {
    // The word count is needed only by the last rule; count once, on demand.
    std::optional<std::size_t> words;
    for (const auto& [rule, condition] : kItnEnglishSpan) {
        switch (condition) {
            case SpanCondition::Always:
                break;
            case SpanCondition::AviationOnly:
                if (!aviation_numbers) continue;
                break;
            case SpanCondition::UnlessLoneSecond:
                if (keep_lone_second && is_lone_second(span)) {
                    if (!words) words = word_count(span);
                    if (*words == 1) continue;
                }
                break;
            case SpanCondition::PlainOnly:
                if (aviation_numbers) continue;
                break;
        }
        if (auto written = rule.parse(span)) return written;
    }
    return std::nullopt;
}

std::string normalize_sentence_impl(std::string_view text, std::uint32_t max_span, bool aviation_numbers,
                                    bool keep_lone_second) {
    check_sentence_size(text);
    return itn_sentence(
        text, max_span,
        [&](std::string_view span) { return itn_chain_en_span(span, aviation_numbers, keep_lone_second); },
        number_carriers("en"));
}

std::string normalize_sentence(std::string_view text) {
    return normalize_sentence_impl(text, kDefaultMaxSpan, false, false);
}

std::string normalize_sentence_with_options(std::string_view text, const NormalizeOptions& options) {
    return normalize_sentence_impl(text, options.max_span_tokens.value_or(kDefaultMaxSpan), options.aviation_numbers,
                                   options.keep_lone_second);
}

std::string normalize_sentence_lang(std::string_view text, std::string_view language) {
    return normalize_sentence_with_max_span_lang(text, language, kDefaultMaxSpan);
}

std::string normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                  std::uint32_t max_span) {
    check_sentence_size(text);
    if (!itn_chain_rules(language).empty()) {
        return itn_sentence(
            text, max_span, [&](std::string_view span) { return itn_chain(language, span); }, number_carriers(language));
    }
    if (!itn_pipeline(language).empty()) return normalize_with_lang(text, language);
    return normalize_sentence_impl(text, max_span, false, false);
}

std::string tn_normalize_sentence(std::string_view text) {
    return tn_normalize_sentence_with_max_span(text, kDefaultMaxSpan);
}

std::string tn_normalize_sentence_with_max_span(std::string_view text, std::uint32_t max_span) {
    check_sentence_size(text);
    return tn_sentence(text, max_span, [](std::string_view span) { return tn_chain_en_span(span); },
                       english_word_not_abbreviation, "en");
}

std::string tn_normalize_sentence_lang(std::string_view text, std::string_view language) {
    return tn_normalize_sentence_with_max_span_lang(text, language, kDefaultMaxSpan);
}

std::string tn_normalize_sentence_with_max_span_lang(std::string_view text, std::string_view language,
                                                     std::uint32_t max_span) {
    check_sentence_size(text);
    if (language == "zh" || language == "ja") return tn_sentence_cjk(text, max_span, language);
    if (tn_has_chain(language)) {
        return tn_sentence(text, max_span, [&](std::string_view span) { return tn_chain(language, span); },
                           language == "es" || language == "fr" ? initial_after_name : starts_with_closing_mark, language);
    }
    return tn_normalize_sentence_with_max_span(text, max_span);
}

}  // namespace lexwright
