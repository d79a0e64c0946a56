// Measures Lexwright's grammar path: through its plain function lexw_tn_fst per language, on
// single-class English inputs against the matching rule function (bare, and through an entry that
// checks, tokenises, joins and copies as lexw_tn_fst does), and on the longest text it takes.
#include "textnorm/core/lexwright.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/unicode/Utf8.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Time.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Measures lexw_tn_fst for speed and memory and prints the figures, many of them with a goal
// beside them. First calls and longest texts run in forked children, which send one line of
// figures back through a pipe; throughput is measured in the main process. A child starts with
// whatever its parent has loaded, so main runs all the child measurements before it calls
// lexw_tn_fst itself. After that it loads all languages, takes the growth in resident memory, and
// compares the grammar path with the rule functions class by class.
constexpr const char* kLanguages[] = {"de", "en", "es", "fr", "hi", "ja", "zh"};
constexpr const char* kSentence = "The meeting starts now, and (as agreed) everyone speaks in turn!";

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The time covers the release of the result as well as the call. On a language's first call in a
// process it also holds the loading of the grammars.
double call_ms(const char* text, const char* language) {
    const auto start = std::chrono::steady_clock::now();
    lexw_free_string(lexw_tn_fst(text, language));
    return ms_since(start);
}

// Reads one figure from Linux's status file for this process. The field must be given with its
// colon: for "VmRSS:" the rest of the line is blanks, a number and "kB", and stol skips the blanks
// and stops after the number. The result is -1 when the file cannot be read or has no such line.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// What `run` writes, run in a process of its own (so nothing is loaded before it and its peak
// memory is its own); empty when the process could not run.
std::string in_child(const std::function<std::string()>& run) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    // If fork fails, child is -1 and the code below runs on as the parent: with the write end
    // closed, the read finds end of file and the result is empty.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string line = run();
        if (write(pipeFds[1], line.data(), line.size()) < 0) _exit(1);
        // _exit leaves without flushing stdio. The child holds a copy of the parent's unflushed
        // stdout buffer, and a normal exit would print that text a second time.
        _exit(0);
    }
    // The parent has to close its own write end before it reads. While any write end stays open, a
    // child that dies without writing would leave the read waiting forever.
    close(pipeFds[1]);
    char buffer[256] = {};
    // A single read is enough because run gives one short line, sent with one write that the pipe
    // keeps whole. Anything above 255 bytes would be cut off, so a caller that reports more needs
    // a larger buffer here.
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    // Collects the finished child, so that none is left as a zombie while later ones are started.
    waitpid(child, nullptr, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// The first and the next call of a language in a process of its own; the first call's time in ms.
double first_call(const char* language) {
    const std::string line = in_child([&] {
        const double first = call_ms(kSentence, language);
        // The same sentence again, now without the loading, so the gap between the two figures is
        // roughly what loading costs.
        const double second = call_ms(kSentence, language);
        char out[128];
        std::snprintf(out, sizeof out, "%-4s first call %8.2f ms   next call %7.3f ms\n", language, first, second);
        return std::string(out);
    });
    std::fputs(line.c_str(), stdout);
    double ms = 0;
    // The offset of 4 matches the %-4s above, which pads a two-letter language to four characters.
    // If that width or the words "first call" change, this pattern must change too. The value read
    // back has the two decimals that were printed.
    std::sscanf(line.c_str() + 4, " first call %lf", &ms);
    return ms;
}

// Inputs per second of `run` over the inputs, for about half a second.
double per_second(const std::vector<std::string>& inputs, const std::function<void(const std::string&)>& run) {
    std::size_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    // The clock is looked at only between whole passes, so each input is run equally often and
    // slow ones are not left out at the end. The loop therefore overshoots the half second a
    // little, and the rate is taken over the time really spent.
    while (ms_since(start) < 500.0) {
        for (const auto& input : inputs) run(input);
        count += inputs.size();
    }
    return count * 1000.0 / ms_since(start);
}

// One row of a class table: the printed name, the texts that are cycled, and the rule to compare
// with, which gives no value for a text it does not answer. Calls go through std::function, so
// even the bare rule's figure holds a small cost for the indirect call.
struct ClassInputs {
    const char* name;
    std::vector<std::string> inputs;
    std::function<std::optional<std::string>(std::string_view)> rule;
};

using Rule = std::function<std::optional<std::string>(std::string_view)>;

// The rule function behind an entry like lexw_tn_fst's: the text checked, split into tokens at
// blanks, each token spoken by the rule (or kept), the words joined and handed back as an owned
// copy.
char* rule_entry(const char* text, const Rule& rule) {
    const std::string_view t(text);
    // Null stands for text that is not valid UTF-8. std::free accepts null, so the caller needs no
    // test.
    if (!lexwright::unicode::is_valid_utf8(t)) return nullptr;
    std::string joined;
    // For "5 km" the first blank is at 1, so the rule gets "5" and pos moves to 2. The next find
    // gives npos, which min turns into the size 4; the rule gets "km", and pos becomes 5 and ends
    // the loop. Blanks in a row give empty tokens, which are skipped. An input with a blank thus
    // reaches the rule in pieces here, while the bare rule gets it whole.
    for (std::size_t pos = 0; pos <= t.size();) {
        const std::size_t end = std::min(t.find(' ', pos), t.size());
        if (end > pos) {
            const std::string_view token = t.substr(pos, end - pos);
            if (!joined.empty()) joined += ' ';
            if (auto spoken = rule(token)) joined += *spoken; else joined += token;
        }
        pos = end + 1;
    }
    // The copy is the caller's and must be released with std::free. The extra byte holds the
    // closing zero that c_str supplies.
    auto* copy = static_cast<char*>(std::malloc(joined.size() + 1));
    std::memcpy(copy, joined.c_str(), joined.size() + 1);
    return copy;
}

// 20,000 inputs per second allows 50 microseconds for each input.
constexpr double kClassGoal = 20000.0;

bool rule_versus_grammar() {
    using namespace lexwright::tn::en;
    const ClassInputs classes[] = {
        {"cardinal", {"7", "42", "1,234", "-12,345", "2024", "1,000,000"}, [](std::string_view t) { return cardinal::parse(t); }},
        {"ordinal", {"1st", "22nd", "103rd", "1,000th", "11th"}, [](std::string_view t) { return ordinal::parse(t); }},
        {"decimal", {"3.14", "-0.25", ".5", "1.5 million", "2.5 K"}, [](std::string_view t) { return decimal::parse(t); }},
        {"money", {"$5", "$1.50", "\u00A30.05", "$1,234.56", "$2.5m"}, [](std::string_view t) { return money::parse(t); }},
        {"date", {"12/25/2024", "25/12/24", "2024-01-15", "1/2/05"}, [](std::string_view t) { return date::parse(t); }},
        {"time", {"14:30", "9:05 a.m.", "5pm", "1:30:15", "12:00 PM EST"}, [](std::string_view t) { return time::parse(t); }},
        {"measure", {"5 km", "1 kg", "-2.5 mi", "50%", "12 \u00B0C"}, [](std::string_view t) { return measure::parse(t); }},
        {"electronic", {"first.last@example.co.uk", "https://www.example.com/index.html", "example.de/docs", "192.168.0.1", "yes/no"},
         [](std::string_view t) { return electronic::parse(t); }},
        {"telephone", {"(555) 123-4567", "+44 20 7946 0958", "555.123.4567", "1-800-CALL-NOW"}, [](std::string_view t) { return telephone::parse(t); }},
    };
    // Makes sure that English is loaded before the first class is timed. Otherwise the cardinal
    // row would carry the loading and come out too slow.
    lexw_free_string(lexw_tn_fst("warm up", "en"));
    std::printf("\nEnglish classes, inputs per second on one core (goal: grammar path >= %.0f /s):\n", kClassGoal);
    std::printf("%-10s %14s %14s %14s %12s  %s\n", "class", "lexw_tn_fst", "rule entry", "bare rule", "entry ratio",
                "goal");
    bool met = true;
    for (const auto& c : classes) {
        const double grammar =
            per_second(c.inputs, [](const std::string& t) { lexw_free_string(lexw_tn_fst(t.c_str(), "en")); });
        const double entry =
            per_second(c.inputs, [&](const std::string& t) { std::free(rule_entry(t.c_str(), c.rule)); });
        const double rule = per_second(c.inputs, [&](const std::string& t) { c.rule(t); });
        // Only the grammar path is held to the goal; the two rule figures are there for
        // comparison. The ratio printed is rule entry over grammar: 500,000 against 25,000 inputs
        // per second shows as 20x.
        const bool ok = grammar >= kClassGoal;
        met = met && ok;
        std::printf("%-10s %12.0f/s %12.0f/s %12.0f/s %11.0fx  %s\n", c.name, grammar, entry, rule, entry / grammar,
                    ok ? "met" : "NOT MET");
    }
    return met;
}

// The German, Spanish and French classes: inputs per second of lexw_tn_fst against the bare rule.
void european_classes() {
    struct LanguageClasses {
        const char* language;
        std::vector<ClassInputs> classes;
    };
    // Each parse function goes straight into the std::function of its row, so it must be callable
    // with a string_view and return something that converts to an optional string. The texts
    // follow each language's own writing, such as a decimal comma and a point between thousands in
    // 1.234,56 EUR.
    const LanguageClasses languages[] = {
        {"de",
         {{"cardinal", {"7", "42", "1.234", "-12.345", "2024", "1 000 000"}, lexwright::tn::de::cardinal::parse},
          {"ordinal", {"1.", "22.", "103.", "1000.", "11."}, lexwright::tn::de::ordinal::parse},
          {"decimal", {"3,14", "-0,25", ",5", "1,5 millionen", "1.000,5"}, lexwright::tn::de::decimal::parse},
          {"money", {"5 \u20AC", "$1.50", "\u00A30,05", "1.234,56 EUR", "\u20AC2"}, lexwright::tn::de::money::parse},
          {"date", {"03.05.2024", "3/5/24", "3. mai 2024", "1990s"}, lexwright::tn::de::date::parse},
          {"time", {"14:30", "8:05", "8 Uhr", "8 uhr 30"}, lexwright::tn::de::time::parse},
          {"measure", {"5 km", "1 kg", "-2,5 mi", "50%", "12 \u00B0C"}, lexwright::tn::de::measure::parse},
          {"electronic", {"anna@firma.de", "www.ab.de", "https://www.ab.de/c-d"}, lexwright::tn::de::electronic::parse},
          {"telephone", {"030 1234567", "(030) 123-4567", "+49 30 1234567"}, lexwright::tn::de::telephone::parse}}},
        {"es",
         {{"cardinal", {"7", "42", "1.234", "-12.345", "2024", "1 000 000"}, lexwright::tn::es::cardinal::parse},
          {"ordinal", {"1o", "2a", "3.er", "25os", "11.a"}, lexwright::tn::es::ordinal::parse},
          {"decimal", {"3,14", "-0,25", "0.5", "2,5 millones", "1.000,5"}, lexwright::tn::es::decimal::parse},
          {"money", {"$12,50", "\u20AC5", "5 \u20AC", "12 EUR", "\u00A31"}, lexwright::tn::es::money::parse},
          {"date", {"5/5/2020", "5-5-2020", "5 de mayo de 2020", "1990s"}, lexwright::tn::es::date::parse},
          {"time", {"14:30", "9:05", "0:00", "12:00"}, lexwright::tn::es::time::parse},
          {"measure", {"5 km", "1 kg", "21 km", "50%", "1,5 kg"}, lexwright::tn::es::measure::parse},
          {"electronic", {"ana@casa.com", "www.ab.es", "https://www.sitio.es"}, lexwright::tn::es::electronic::parse},
          {"telephone", {"91 1234567", "(091) 123-4567", "+34 91 1234567"}, lexwright::tn::es::telephone::parse}}},
        {"fr",
         {{"cardinal", {"7", "42", "1.234", "-12.345", "2024", "1 000 000"}, lexwright::tn::fr::cardinal::parse},
          {"ordinal", {"1er", "2nde", "3e", "21eme", "80e"}, lexwright::tn::fr::ordinal::parse},
          {"decimal", {"3,14", "-0,25", "3.5", "2,5 millions", "1.000,5"}, lexwright::tn::fr::decimal::parse},
          {"money", {"5 \u20AC", "\u20AC2,50", "\u00A31", "$3,99", "\u00A5500"}, lexwright::tn::fr::money::parse},
          {"date", {"1er mai", "15 mars 2024", "5/5/2020", "1990s"}, lexwright::tn::fr::date::parse},
          {"time", {"14h30", "8H05", "12h", "14:30"}, lexwright::tn::fr::time::parse},
          {"measure", {"5 km", "3,5 kg", "20\u00B0C", "50 %", "1.000 mm"}, lexwright::tn::fr::measure::parse},
          {"electronic", {"contact@exemple.fr", "www.ab.fr", "https://www.site.fr"}, lexwright::tn::fr::electronic::parse},
          {"telephone", {"01 23 45 67 89", "(01) 234-5678", "+33 1 23456789"}, lexwright::tn::fr::telephone::parse}}},
    };
    std::printf("\nGerman, Spanish and French classes, inputs per second on one core:\n");
    std::printf("%-4s %-10s %14s %14s %12s\n", "lang", "class", "lexw_tn_fst", "bare rule", "rule ratio");
    for (const auto& l : languages) {
        // Each language is loaded before its first class, so that no row pays for loading.
        lexw_free_string(lexw_tn_fst("warm up", l.language));
        for (const auto& c : l.classes) {
            const double grammar =
                per_second(c.inputs, [&](const std::string& t) { lexw_free_string(lexw_tn_fst(t.c_str(), l.language)); });
            const double rule = per_second(c.inputs, [&](const std::string& t) { c.rule(t); });
            // This ratio is the bare rule over the grammar path, unlike the English table, which
            // uses the rule entry. It leaves out the cost of checking, splitting and copying, so
            // the two tables' ratios should not be compared. No goal applies here.
            std::printf("%-4s %-10s %12.0f/s %12.0f/s %11.1fx\n", l.language, c.name, grammar, rule, rule / grammar);
        }
    }
}

// What one child reports: the best call in milliseconds, the peak resident memory in KiB, and the
// lengths in bytes of the text given and the text returned.
struct LongestText {
    double ms = 0;
    long kib = 0;
    std::size_t bytes = 0, spoken = 0;
};

// The longest text lexw_tn_fst takes, `sentence` repeated to 8,192 bytes, in a process of its own
// so that its peak memory is its own: the best of three calls after the grammars are loaded, and
// the process's peak resident memory.
std::optional<LongestText> measure_longest(const std::string& sentence, const char* language) {
    const std::string buffer = in_child([&] {
        // Whole repeats are added while they fit, and the rest is filled with blanks in front, so
        // the text has exactly the greatest length allowed. With "1. ", 2,730 repeats make 8,190
        // bytes and two blanks lead. The sentence must not be empty, or the loop would never end.
        std::string text;
        while (text.size() + sentence.size() <= lexwright::fst::kMaxInputBytes) text += sentence;
        text.insert(0, lexwright::fst::kMaxInputBytes - text.size(), ' ');
        // Keeps the loading out of the three timed calls. The peak memory read later still
        // includes the loaded grammars, as it covers the life of the process.
        lexw_free_string(lexw_tn_fst("warm up", language));
        double best = 1e30;
        std::size_t spoken = 0;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            char* out = lexw_tn_fst(text.c_str(), language);
            // The time is taken before the result is measured and freed, so it holds the call
            // alone, unlike call_ms.
            best = std::min(best, ms_since(start));
            spoken = out ? std::strlen(out) : 0;
            lexw_free_string(out);
        }
        char line[256];
        std::snprintf(line, sizeof line, "%.3f %ld %zu %zu\n", best, status_kib("VmHWM:"), text.size(), spoken);
        return std::string(line);
    });
    LongestText r;
    // The order and number of fields must match the snprintf in the child. An empty buffer, left
    // when the child could not run, yields no fields and so no result.
    if (std::sscanf(buffer.c_str(), "%lf %ld %zu %zu", &r.ms, &r.kib, &r.bytes, &r.spoken) != 4) return std::nullopt;
    return r;
}

// 102,400 KiB, compared with the child's VmHWM figure, which the kernel also gives in units of
// 1,024 bytes.
constexpr long kLongestGoalKib = 100 * 1024;

// Measures English only. Both limits must be kept for true. If the child brings back no figures,
// it returns false and prints no line.
bool longest_text(const char* label, const std::string& sentence) {
    constexpr double kGoalMs = 500.0;
    const auto r = measure_longest(sentence, "en");
    if (!r) return false;
    const bool met = r->ms < kGoalMs && r->kib < kLongestGoalKib;
    std::printf("\nLongest text, %s (%zu bytes in, %zu bytes spoken): %.1f ms (goal < %.0f ms), peak resident "
                "%ld KiB (goal < %ld KiB): %s\n",
                label, r->bytes, r->spoken, r->ms, kGoalMs, r->kib, kLongestGoalKib, met ? "met" : "NOT MET");
    return met;
}

// The 8 KB text of each language that costs it most (numbers after numbers, each a class of its
// own or one long telephone-like run), against English's own worst: goal within 2x English's
// time and < 100 MB.
bool longest_per_language() {
    // The repeated text keeps its closing blank where it has one, since that blank separates one
    // number from the next.
    struct Row {
        const char* language;
        const char* sentence;
    };
    // Besides: telephone numbers with "+" inside, days with an ordinal ending before a month, and
    // amounts grouped by several ".".
    const Row rows[] = {{"en", "1234567 "}, {"de", "1. "}, {"de", "1 "}, {"de", "030+123 4567 "}, {"es", "1 "},
                        {"fr", "1 "},       {"fr", "2e mai "}, {"hi", "1 "}, {"hi", "\u20B91.000.000 "},
                        {"ja", "1 "},       {"zh", "1 "}};
    std::printf("\nLongest text per language, 8,192 bytes (goal: within 2x English's time, < %ld KiB):\n",
                kLongestGoalKib);
    std::printf("%-4s %-16s %10s %8s %12s  %s\n", "lang", "repeated", "ms", "vs en", "peak KiB", "goal");
    double english = 0;
    bool met = true;
    for (const auto& row : rows) {
        const auto r = measure_longest(row.sentence, row.language);
        if (!r) {
            std::printf("%-4s \"%s\" did not run\n", row.language, row.sentence);
            met = false;
            continue;
        }
        // The first row that ran becomes the reference for all later ones, so the English row has
        // to stay at the top of the table.
        if (english == 0) english = r->ms;
        // With English at 40 ms, another language may take up to 80 ms. The reference row compares
        // with itself and always shows 1.00x, so only the memory limit can fail it.
        const bool ok = r->ms <= 2.0 * english && r->kib < kLongestGoalKib;
        met = met && ok;
        // The quotes make a closing blank visible in the table.
        const std::string repeated = std::string("\"") + row.sentence + "\"";
        std::printf("%-4s %-16s %10.1f %7.2fx %12ld  %s\n", row.language, repeated.c_str(), r->ms,
                    english > 0 ? r->ms / english : 0.0, r->kib, ok ? "met" : "NOT MET");
    }
    return met;
}

// English 8 KB shapes with several parses of equal weight ("1:1:1" is a ratio and a number or a
// number and a ratio): goal < 50 ms each, as any other text of that length, and < 100 MB.
bool equal_parses() {
    constexpr double kGoalMs = 50.0;
    // Shapes without a blank run together into one long token: "1:" becomes 1:1:1: and so on, and
    // "1:2" becomes 1:21:21:2. Where the length does not divide evenly, as with the three bytes of
    // "1:2", the blanks that fill up the text stand in front and leave the run unbroken.
    const char* const shapes[] = {"1:", "1:2", "a@b.", "("};
    std::printf("\nEqual parses, English, 8,192 bytes (goal < %.0f ms, < %ld KiB):\n", kGoalMs, kLongestGoalKib);
    std::printf("%-16s %10s %12s  %s\n", "repeated", "ms", "peak KiB", "goal");
    bool met = true;
    for (const char* shape : shapes) {
        const auto r = measure_longest(shape, "en");
        const std::string repeated = std::string("\"") + shape + "\"";
        if (!r) {
            std::printf("%-16s did not run\n", repeated.c_str());
            met = false;
            continue;
        }
        // Time is held to a fixed limit here, not to a multiple of another row, so the order of
        // the shapes does not matter.
        const bool ok = r->ms < kGoalMs && r->kib < kLongestGoalKib;
        met = met && ok;
        std::printf("%-16s %10.1f %12ld  %s\n", repeated.c_str(), r->ms, r->kib, ok ? "met" : "NOT MET");
    }
    return met;
}

// Hindi, Japanese and Chinese classes: inputs per second of lexw_tn_fst against the bare rule.
void asian_classes() {
    struct LanguageClasses {
        const char* language;
        std::vector<ClassInputs> classes;
    };
    namespace hi = lexwright::tn::hi;
    namespace ja = lexwright::tn::ja;
    namespace zh = lexwright::tn::zh;
    const LanguageClasses languages[] = {
        {"hi",
         {{"cardinal", {"7", "42", "1,00,000", "-12", "123456789"}, hi::cardinal::parse},
          {"ordinal", {"1st", "5vaan", "11th", "103rd"}, hi::ordinal::parse},
          {"decimal", {"12.5", ".5", "-3.75", "2.5 crore"}, hi::decimal::parse},
          {"money", {"\u20B9500", "Rs. 2.50", "500 INR", "\u20B95 lakh", "$10"}, hi::money::parse},
          {"date", {"5/6/2024", "5 june 2024", "june 5, 2024", "1990s"}, hi::date::parse},
          {"time", {"14:30", "9 : 05", "7:00"}, hi::time::parse},
          {"measure", {"5 km", "1.5 kg", "-1 \u00B0C", "50%", "1,000 m"}, hi::measure::parse},
          {"electronic", {"raj.kumar@xyz.in", "www.abc.com", "https://a.in/b-c"}, hi::electronic::parse},
          {"telephone", {"+91 98765 43210", "(011) 2345-6789"}, hi::telephone::parse}}},
        {"ja",
         {{"cardinal", {"7", "42", "1,000", "-5", "123456789"}, ja::cardinal::parse},
          {"ordinal", {"\u7B2C3", "3rd", "21st"}, ja::ordinal::parse},
          {"decimal", {"3.14", ".5", "-2.5", "3,5", "1.5man"}, ja::decimal::parse},
          {"money", {"\u00A5500", "500\u5186", "$1.50", "\u00A53man"}, ja::money::parse},
          {"date", {"2024\u5E743\u670815\u65E5", "march 15, 2024", "2024/03/15", "1990s"}, ja::date::parse},
          {"time", {"3:15", "3\u6642", "3\u664215\u5206"}, ja::time::parse},
          {"measure", {"5 km", "1.5 kg", "-3 \u00B0C", "50%"}, ja::measure::parse},
          {"electronic", {"ab.c@de.f", "https://www.ab.c/d_e"}, ja::electronic::parse},
          {"telephone", {"03-1234-5678", "+81 90-1234-5678"}, ja::telephone::parse}}},
        {"zh",
         {{"cardinal", {"7", "42", "1,234", "-5", "123456789"}, zh::cardinal::parse},
          {"ordinal", {"\u7B2C3", "\u7B2C 12", "21st"}, zh::ordinal::parse},
          {"decimal", {"3.14", "-0.5", ".5", "1.5wan"}, zh::decimal::parse},
          {"money", {"\u00A512.34", "$1.05", "100\u5143", "\u00A55wan"}, zh::money::parse},
          {"date", {"2024\u5E743\u67085\u65E5", "3\u67085\u53F7", "2024-03-05", "5/3/2024"}, zh::date::parse},
          {"time", {"8\u70B930\u5206", "14\u65F6", "14:30"}, zh::time::parse},
          {"measure", {"5 km", "3.5kg", "-10\u00B0C", "50%"}, zh::measure::parse},
          {"electronic", {"ab.c@de.f", "www.ab-1.c"}, zh::electronic::parse},
          {"telephone", {"03-1234-5678", "+86 138 0013 8000"}, zh::telephone::parse}}},
    };
    std::printf("\nHindi, Japanese and Chinese classes, inputs per second on one core:\n");
    std::printf("%-4s %-11s %14s %14s %12s\n", "lang", "class", "lexw_tn_fst", "bare rule", "rule/grammar");
    for (const auto& l : languages) {
        lexw_free_string(lexw_tn_fst("warm up", l.language));
        for (const auto& c : l.classes) {
            const double grammar =
                per_second(c.inputs, [&](const std::string& t) { lexw_free_string(lexw_tn_fst(t.c_str(), l.language)); });
            const double rule = per_second(c.inputs, [&](const std::string& t) { c.rule(t); });
            // A value above 1 means that the bare rule is faster than the grammar path. The
            // figures are for information and return nothing to main.
            std::printf("%-4s %-11s %12.0f/s %12.0f/s %11.1fx\n", l.language, c.name, grammar, rule, rule / grammar);
        }
    }
}

}  // namespace

int main() {
    std::printf("First call per language (loads its grammars):\n");
    double english = 0;
    // The times are collected first because English is not the first language in the list, so no
    // ratio can be worked out until every child has run.
    std::vector<std::pair<const char*, double>> firsts;
    for (const char* language : kLanguages) {
        firsts.emplace_back(language, first_call(language));
        if (std::strcmp(language, "en") == 0) english = firsts.back().second;
    }
    // Without a time for English there is nothing to compare with, so the goal counts as missed
    // from the start and each row prints NOT MET.
    bool firstCalls = english > 0;
    std::printf("\nFirst call against English (goal: at most 3x):\n");
    for (const auto& [language, ms] : firsts) {
        // With an English first call of 100 ms, another language may take up to 300 ms.
        const bool ok = english > 0 && ms <= 3.0 * english;
        firstCalls = firstCalls && ok;
        std::printf("%-4s %6.2fx  %s\n", language, english > 0 ? ms / english : 0.0, ok ? "met" : "NOT MET");
    }

    // Before any language is loaded here, so that the forked child's peak memory is its own.
    const bool longest =
        longest_text("meetings", "The meeting on 3/5/2024 at 3:30 pm costs $45.50 for 12 people. ");
    // Parses of equal weight: the answer follows the composition's order over every pair.
    longest_text("equally good parses (not a goal)", ",9:05 a.m. -12,345 50% ");
    // Each group is run into a variable of its own before any results are combined, so a missed
    // goal does not stop the later groups from running.
    const bool perLanguage = longest_per_language();
    const bool equalParses = equal_parses();

    // From here on the main process loads the grammars itself. A measurement that needs a fresh
    // process must stay above this point, or its child would start with these pages already
    // resident.
    const long before = status_kib("VmRSS:");
    for (const char* language : kLanguages) lexw_free_string(lexw_tn_fst(kSentence, language));
    const long after = status_kib("VmRSS:");
    std::printf("\nResident memory: %ld KiB before, %ld KiB with all languages loaded (+%ld KiB)\n", before, after,
                after - before);
    // The limit of 153,600 KiB is on the growth, so what the process held before loading does not
    // count.
    const bool memory = after - before < 150 * 1024;
    std::printf("All languages loaded add < 150 MB: %s\n", memory ? "met" : "NOT MET");

    std::printf("\nSentences per second (%zu bytes each):\n", std::strlen(kSentence));
    for (const char* language : kLanguages) {
        int count = 0;
        const auto start = std::chrono::steady_clock::now();
        // All languages were loaded by the memory step above, so the one second for each holds no
        // loading. The clock is read once per sentence, and that small cost is part of the rate.
        while (ms_since(start) < 1000.0) {
            lexw_free_string(lexw_tn_fst(kSentence, language));
            ++count;
        }
        std::printf("%-4s %8.0f /s\n", language, count * 1000.0 / ms_since(start));
    }
    const bool classes = rule_versus_grammar();
    european_classes();
    asian_classes();
    std::printf("\nGoals: English classes %s, longest text %s, longest text per language %s, equal parses %s\n",
                classes ? "met" : "NOT MET", longest ? "met" : "NOT MET", perLanguage ? "met" : "NOT MET",
                equalParses ? "met" : "NOT MET");
    std::printf("Goals: first calls against English %s, memory of all languages %s\n", firstCalls ? "met" : "NOT MET",
                memory ? "met" : "NOT MET");
    // The exit status is 0 even when goals are missed; a script that wants to react to them has to
    // read the printed lines.
    return 0;
}
