// Three measures of the sentence mode, each on sentences generated from fixed word lists:
//  1. 20-word sentences per language and direction at span 16 and at span 1, the chain calls per
//     sentence of each, and the time per chain call of span 16 over span 1 (goal: at most 2), with
//     the p99 time per sentence;
//  2. the written-to-spoken rules of each language through lexw_tn_normalize_sentence_lang on 200
//     sentences of 12 to 16 tokens with three rule tokens each, in sentences per second against
//     English sentences of the same token counts (goal: at least 0.5 of English);
//  3. lexw_tn_normalize_sentence_lang against lexw_tn_fst on the same sentences (ratio printed).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/core/ItnDispatch.h"
#include "textnorm/core/Pretokenize.h"
#include "textnorm/core/SentenceMode.h"
#include "textnorm/core/TnDispatch.h"
#include "textnorm/core/lexwright.h"

namespace {

using Clock = std::chrono::steady_clock;
using lexwright::Pretoken;

struct Language {
    const char* code;
    std::vector<std::string_view> plain;
    std::vector<std::string_view> written;  // rule tokens, written
    std::vector<std::string_view> spoken;   // rule phrases, spoken; empty: no span search
};

const std::vector<Language> kLanguages{
    {"en",
     {"the", "meeting", "was", "about", "our", "plan", "for", "next", "week", "and", "it", "went", "well"},
     {"$5.20", "3rd", "5 km", "10:30", "1/2", "2024", "bob@gamma.d", "Dr."},
     {"five dollars and twenty cents", "twenty one", "bob at gamma dot d", "the third of may", "ten thirty"}},
    {"de",
     {"die", "Sitzung", "war", "kurz", "und", "wir", "haben", "den", "Plan", "besprochen", "heute"},
     {"5 \u20AC", "3.", "5 km", "10:30", "2024", "12,5", "anna@firma.de"},
     {"dreiundzwanzig euro", "zwanzig", "anna at firma punkt de", "drei uhr zehn", "der dritte"}},
    {"es",
     {"la", "reunion", "fue", "corta", "y", "hablamos", "del", "plan", "para", "hoy"},
     {"5 \u20AC", "5 km", "10:30", "2024", "12,5", "ana@casa.com"},
     {"veinte euros", "veintitres", "ana arroba casa punto com", "tres y media", "tercero"}},
    {"fr",
     {"la", "reunion", "etait", "courte", "et", "nous", "avons", "parle", "du", "plan"},
     {"5 \u20AC", "5 km", "10h30", "2024", "12,5", "3e"},
     {"vingt-trois", "cinq euros", "trois heures", "deuxieme", "douze virgule cinq"}},
    {"hi",
     {"\u0906\u091C", "\u0939\u092E", "\u0928\u0947", "\u092F\u094B\u091C\u0928\u093E", "\u092A\u0930", "\u092C\u093E\u0924",
      "\u0915\u0940"},
     {"\u20B95", "5 km", "10:30", "2024", "12.5"},
     {}},
    {"ja",
     {"\u4F1A\u8B70\u306F", "\u4ECA\u65E5\u306E", "\u4E88\u5B9A", "\u306B\u3064\u3044\u3066", "\u8A71\u3057\u307E\u3057\u305F"},
     {"\u00A55", "5 km", "10:30", "2024", "12.5"},
     {}},
    {"zh",
     {"\u6211\u4EEC", "\u4ECA\u5929", "\u8BA8\u8BBA\u4E86", "\u8BA1\u5212", "\u548C", "\u9884\u7B97"},
     {"\u00A55", "5 km", "10:30", "2024", "12.5"},
     {}},
};

std::size_t tokenCount(std::string_view text) { return lexwright::pretokenize(text).size(); }

// Plain words with `rules` rule pieces spread in, until the sentence has `tokens` tokens.
std::string makeSentence(std::mt19937& rng, const std::vector<std::string_view>& plain,
                         const std::vector<std::string_view>& pieces, std::size_t tokens, std::size_t rules) {
    std::vector<std::string> words;
    std::size_t count = 0;
    for (std::size_t r = 0; r < rules; ++r) {
        words.emplace_back(pieces[rng() % pieces.size()]);
        count += tokenCount(words.back());
    }
    while (count < tokens) {
        words.emplace_back(plain[rng() % plain.size()]);
        ++count;
    }
    std::shuffle(words.begin(), words.end(), rng);
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double p99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

struct Run {
    double perSentence = 0;  // seconds
    double calls = 0;        // chain calls per sentence
    double p99 = 0;          // seconds
};

// Times of single sentences read at one span, gathered over rounds.
struct Tally {
    std::vector<double> each;  // seconds
    Clock::duration total{};
    std::size_t calls = 0;

    Run result() const {
        const double n = static_cast<double>(each.size());
        return {seconds(total) / n, static_cast<double>(calls) / n, p99(each)};
    }
};

void runRound(const std::vector<std::vector<Pretoken>>& tokens, std::uint32_t span, const lexwright::SpanFunction& chain,
              Tally& tally) {
    const lexwright::SpanFunction counted = [&](std::string_view text) {
        ++tally.calls;
        return chain(text);
    };
    for (const auto& t : tokens) {
        const auto start = Clock::now();
        const std::string out = lexwright::span_search(t, span, counted);
        const auto d = Clock::now() - start;
        tally.total += d;
        tally.each.push_back(seconds(d));
        if (out.empty()) std::abort();
    }
}

std::vector<std::vector<Pretoken>> pretokenized(const std::vector<std::string>& sentences) {
    std::vector<std::vector<Pretoken>> tokens;
    for (const auto& s : sentences) tokens.push_back(lexwright::pretokenize(s));
    return tokens;
}

Run run(const std::vector<std::string>& sentences, std::uint32_t span, const lexwright::SpanFunction& chain, int rounds) {
    const auto tokens = pretokenized(sentences);
    Tally tally;
    for (int r = 0; r < rounds; ++r) runRound(tokens, span, chain, tally);
    return tally.result();
}

// Span 16 and span 1 in alternate rounds until each has run at least half a second, so that both
// meet the same state of the machine and neither figure rests on a few milliseconds.
std::pair<Run, Run> wideAndNarrow(const std::vector<std::string>& sentences, const lexwright::SpanFunction& chain) {
    const auto tokens = pretokenized(sentences);
    Tally wide, narrow;
    for (int r = 0; r < 5 || wide.total < std::chrono::milliseconds(500) || narrow.total < std::chrono::milliseconds(500); ++r) {
        runRound(tokens, 16, chain, wide);
        runRound(tokens, 1, chain, narrow);
    }
    return {wide.result(), narrow.result()};
}

// With a direction and a span, runs only that measure (for a profiler) and prints its figures.
void spanComparison(std::string_view only, std::string_view direction, std::uint32_t span) {
    std::printf("20-word sentences, span 16 against span 1 (goal: time per chain call at most 2x)\n");
    std::printf("%-4s %-9s %10s %10s %10s %10s %12s %12s %8s\n", "lang", "direction", "us/sent16", "us/sent1",
                "calls16", "calls1", "p99_16(us)", "p99_1(us)", "x_call");
    std::mt19937 rng(20);
    for (const auto& lang : kLanguages) {
        if (!only.empty() && only != lang.code) continue;
        for (bool spoken : {false, true}) {
            const auto& pieces = spoken ? lang.spoken : lang.written;
            if (pieces.empty()) continue;
            std::vector<std::string> sentences;
            for (int i = 0; i < 100; ++i) sentences.push_back(makeSentence(rng, lang.plain, pieces, 20, 3));
            // The sentences are made first, so each direction gets the same ones when run alone.
            if (!direction.empty() && direction != (spoken ? "spoken" : "written")) continue;
            const std::string code = lang.code;
            lexwright::SpanFunction chain;
            if (!spoken) {
                chain = code == "en" ? lexwright::SpanFunction(lexwright::tn_chain_en_span)
                                     : lexwright::SpanFunction([code](std::string_view s) { return lexwright::tn_chain(code, s); });
            } else {
                chain = code == "en" ? lexwright::SpanFunction([](std::string_view s) { return lexwright::itn_chain_en_span(s, false, false); })
                                     : lexwright::SpanFunction([code](std::string_view s) { return lexwright::itn_chain(code, s); });
            }
            run(sentences, span != 0 ? span : 16, chain, 1);  // warm the rules' tables
            if (span != 0) {
                const Run one = run(sentences, span, chain, 5);
                std::printf("%-4s %-9s span %u: %.1f us/sentence, %.1f calls/sentence, p99 %.1f us\n", lang.code,
                            spoken ? "spoken" : "written", span, one.perSentence * 1e6, one.calls, one.p99 * 1e6);
                continue;
            }
            const auto [wide, narrow] = wideAndNarrow(sentences, chain);
            const double ratio = (wide.perSentence / wide.calls) / (narrow.perSentence / narrow.calls);
            std::printf("%-4s %-9s %10.1f %10.1f %10.1f %10.1f %12.1f %12.1f %8.2f\n", lang.code,
                        spoken ? "spoken" : "written", wide.perSentence * 1e6, narrow.perSentence * 1e6, wide.calls,
                        narrow.calls, wide.p99 * 1e6, narrow.p99 * 1e6, ratio);
        }
    }
}

double sentencesPerSecond(const std::vector<std::string>& sentences, const std::function<char*(const char*)>& entry) {
    for (const auto& s : sentences) lexw_free_string(entry(s.c_str()));  // warm: first use loads tables or grammars
    Clock::duration total{};
    int rounds = 0;
    while (total < std::chrono::milliseconds(300) || rounds < 3) {
        const auto start = Clock::now();
        for (const auto& s : sentences) lexw_free_string(entry(s.c_str()));
        total += Clock::now() - start;
        ++rounds;
    }
    return static_cast<double>(sentences.size()) * rounds / seconds(total);
}

void writtenToSpoken(std::string_view only) {
    std::printf("\nwritten-to-spoken rules through lexw_tn_normalize_sentence_lang, 200 sentences of 12-16 tokens, three "
                "rule tokens each (goal: at least 0.5x English); lexw_tn_fst on the same sentences\n");
    std::printf("%-4s %14s %14s %10s %14s %12s\n", "lang", "sentences/s", "english/s", "x_english", "fst/s", "rules/fst");
    std::mt19937 rng(16);
    const auto& english = kLanguages.front();
    for (const auto& lang : kLanguages) {
        if (!only.empty() && only != lang.code) continue;
        std::vector<std::string> sentences, englishSentences;
        for (int i = 0; i < 200; ++i) {
            const std::size_t tokens = 12 + rng() % 5;
            sentences.push_back(makeSentence(rng, lang.plain, lang.written, tokens, 3));
            englishSentences.push_back(makeSentence(rng, english.plain, english.written, tokenCount(sentences.back()), 3));
        }
        const char* code = lang.code;
        auto rules = [code](const char* s) { return lexw_tn_normalize_sentence_lang(s, code); };
        const double ours = sentencesPerSecond(sentences, rules);
        const double en = sentencesPerSecond(englishSentences, [](const char* s) { return lexw_tn_normalize_sentence_lang(s, "en"); });
        const double fst = sentencesPerSecond(sentences, [code](const char* s) { return lexw_tn_fst(s, code); });
        std::printf("%-4s %14.0f %14.0f %10.2f %14.0f %12.2f\n", code, ours, en, ours / en, fst, ours / fst);
    }
}

}  // namespace

// An argument ("de") runs one language only; "de spoken 16" only that direction at that span.
// The longest text the sentence entries read (LEXW_MAX_SENTENCE_BYTES) at the widest span, in both
// directions: plain words, and marks alone (spans of marks only are never tried). One call each.
void longestSentence() {
    std::printf("\nlongest sentence, %d bytes, span 64, one call each:\n", LEXW_MAX_SENTENCE_BYTES);
    const auto fill = [](std::string_view piece) {
        std::string text;
        while (text.size() + piece.size() <= LEXW_MAX_SENTENCE_BYTES) text += piece;
        return text;
    };
    const struct {
        const char* label;
        std::string text;
        bool spoken;
    } rows[] = {
        {"written, plain English", fill("the meeting costs 5 dollars on 3/5/2024 "), false},
        {"written, marks only", fill("("), false},
        {"spoken, plain English", fill("the meeting costs five dollars on the third of may "), true},
        {"spoken, marks only", fill("( "), true},
    };
    for (const auto& row : rows) {
        const auto start = Clock::now();
        char* out = row.spoken ? lexw_normalize_sentence_with_options(row.text.c_str(), 0, 64, 0)
                               : lexw_tn_normalize_sentence_with_max_span(row.text.c_str(), 64);
        const double s = seconds(Clock::now() - start);
        std::printf("  %-24s %8.3f s%s\n", row.label, s, out ? "" : "  (NULL)");
        lexw_free_string(out);
    }
}

int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    const std::string_view direction = argc > 2 ? argv[2] : "";
    const std::uint32_t span = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
    spanComparison(only, direction, span);
    if (!direction.empty()) return 0;
    writtenToSpoken(only);
    if (only.empty()) longestSentence();
    return 0;
}
