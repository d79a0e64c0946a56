// Measures Lexwright's grammar path through its plain function lexw_tn_fst.
#include "textnorm/core/lexwright.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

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
    std::printf("\nThe rule-vs-grammar ratio per English class waits for the English classes.\n");
    return 0;
}
