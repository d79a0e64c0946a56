// Measures Lexwright's grammar path: through its plain function lexw_tn_fst per language, and on
// single-class English inputs against the matching rule function.
#include "textnorm/core/lexwright.h"
#include "textnorm/grammar/Driver.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Time.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kLanguages[] = {"de", "en", "es", "fr", "hi", "ja", "zh"};
constexpr const char* kSentence = "The meeting starts now, and (as agreed) everyone speaks in turn!";

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double call_ms(const char* text, const char* language) {
    const auto start = std::chrono::steady_clock::now();
    lexw_free_string(lexw_tn_fst(text, language));
    return ms_since(start);
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// The first call of a language in a process of its own, so nothing is loaded before it.
void first_call(const char* language) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const double first = call_ms(kSentence, language);
        const double second = call_ms(kSentence, language);
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%-4s first call %8.2f ms   next call %7.3f ms\n", language,
                                    first, second);
        if (write(pipeFds[1], line, static_cast<std::size_t>(n)) < 0) _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    if (got > 0) std::fputs(buffer, stdout);
}

// Inputs per second of `run` over the inputs, for about half a second.
double per_second(const std::vector<std::string>& inputs, const std::function<void(const std::string&)>& run) {
    std::size_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    while (ms_since(start) < 500.0) {
        for (const auto& input : inputs) run(input);
        count += inputs.size();
    }
    return count * 1000.0 / ms_since(start);
}

struct ClassInputs {
    const char* name;
    std::vector<std::string> inputs;
    std::function<std::optional<std::string>(std::string_view)> rule;
};

void rule_versus_grammar() {
    using namespace lexwright::tn::en;
    const ClassInputs classes[] = {
        {"cardinal", {"7", "42", "1,234", "-12,345", "2024", "1,000,000"}, [](std::string_view t) { return cardinal::parse(t); }},
        {"ordinal", {"1st", "22nd", "103rd", "1,000th", "11th"}, [](std::string_view t) { return ordinal::parse(t); }},
        {"decimal", {"3.14", "-0.25", ".5", "1.5 million", "2.5 K"}, [](std::string_view t) { return decimal::parse(t); }},
        {"money", {"$5", "$1.50", "\u00A30.05", "$1,234.56", "$2.5m"}, [](std::string_view t) { return money::parse(t); }},
        {"date", {"12/25/2024", "25/12/24", "2024-01-15", "1/2/05"}, [](std::string_view t) { return date::parse(t); }},
        {"time", {"14:30", "9:05 a.m.", "5pm", "1:30:15", "12:00 PM EST"}, [](std::string_view t) { return time::parse(t); }},
        {"measure", {"5 km", "1 kg", "-2.5 mi", "50%", "12 \u00B0C"}, [](std::string_view t) { return measure::parse(t); }},
    };
    lexwright::fst::en::normalize("warm up");
    std::printf("\nEnglish classes, inputs per second (grammar path vs matching rule function):\n");
    for (const auto& c : classes) {
        const double grammar = per_second(c.inputs, [](const std::string& t) { lexwright::fst::en::normalize(t); });
        const double rule = per_second(c.inputs, [&](const std::string& t) { c.rule(t); });
        std::printf("%-9s grammar %9.0f /s   rule %11.0f /s   rule/grammar %7.0fx\n", c.name, grammar, rule, rule / grammar);
    }
}

}  // namespace

int main() {
    std::printf("First call per language (loads its grammars):\n");
    for (const char* language : kLanguages) first_call(language);

    const long before = status_kib("VmRSS:");
    for (const char* language : kLanguages) lexw_free_string(lexw_tn_fst(kSentence, language));
    const long after = status_kib("VmRSS:");
    std::printf("\nResident memory: %ld KiB before, %ld KiB with all languages loaded (+%ld KiB)\n", before, after,
                after - before);

    std::printf("\nSentences per second (%zu bytes each):\n", std::strlen(kSentence));
    for (const char* language : kLanguages) {
        int count = 0;
        const auto start = std::chrono::steady_clock::now();
        while (ms_since(start) < 1000.0) {
            lexw_free_string(lexw_tn_fst(kSentence, language));
            ++count;
        }
        std::printf("%-4s %8.0f /s\n", language, count * 1000.0 / ms_since(start));
    }
    rule_versus_grammar();
    return 0;
}
