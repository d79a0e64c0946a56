#pragma once
// Random and hostile strings for the parsers of Lexwright: random bytes, invalid UTF-8, very long
// digit runs, mixed scripts, white space of every kind, and mutations of sample tokens. Seeded, so
// a failing input can be made again; header-only so any test binary can use it.

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Sanitizers.h"

namespace lexwright::testing {

// Under the sanitizers the point of hostile input is a read past an end or an overflow: there the
// longest digit runs are cut short and no time budget adds inputs beyond the minimum.
inline constexpr bool kSanitizedBuild = platform::addressSanitized || platform::threadSanitized;

class HostileInputGenerator {
public:
    // `samples` are tokens of the parsers' own shapes; mutating them reaches their deeper paths.
    explicit HostileInputGenerator(std::uint64_t seed, std::vector<std::string> samples = {})
        : engine_(seed), samples_(std::move(samples)) {}

    std::string next() {
        switch (pick(8)) {
            case 0: return randomBytes(pick(64));
            case 1: return longDigitRun();
            case 2: return invalidUtf8();
            case 3: return mixedScripts();
            default: return samples_.empty() ? fragments(1 + pick(8)) : mutate();
        }
    }

private:
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }

    std::string randomBytes(std::size_t n) {
        std::string out(n, '\0');
        for (char& c : out) c = static_cast<char>(pick(256));
        return out;
    }

    // Up to a hundred thousand digits, sometimes with a sign, grouping commas, a point or a suffix.
    // Under the sanitizers a run keeps its first sixteen thousand digits, still past every parser's
    // and the grammar path's limits; the rest are drawn all the same, so every input after it is the
    // one the full run would be followed by.
    std::string longDigitRun() {
        static constexpr std::size_t lengths[] = {19, 20, 21, 22, 38, 39, 40, 64, 1000, 100000};
        constexpr std::size_t kept = kSanitizedBuild ? 16384 : SIZE_MAX;
        const std::size_t n = lengths[pick(std::size(lengths))];
        std::string out;
        if (pick(3) == 0) out += "-";
        for (std::size_t i = 0; i < n; ++i) {
            const char digit = static_cast<char>(pick(4) == 0 ? '9' : '0' + pick(10));
            const bool comma = pick(4) == 0 && i % 3 == 2;
            if (i >= kept) continue;
            out += digit;
            if (comma) out += ',';
        }
        static constexpr std::string_view tails[] = {"", ".5", "th", " km", "s", "/4", " million", "pm", ":30", "K"};
        out += tails[pick(std::size(tails))];
        if (pick(3) == 0) out.insert(0, pick(2) ? "$" : "£");
        return out;
    }

    std::string invalidUtf8() {
        static constexpr std::string_view bad[] = {
            "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xC2", "\xE2\x82", "\xE2\x28\xA1", "\xED\xA0\x80",
            "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFE", "\xFF", "\xE3\x80",
            "\xC2\x85\xC2", "\xEF\xBB\xBF", "\xE2\x80\xA8\x80"};
        std::string out;
        const std::size_t n = 1 + pick(6);
        for (std::size_t i = 0; i < n; ++i) {
            out += bad[pick(std::size(bad))];
            if (pick(2) == 0) out += fragments(1);
        }
        return out;
    }

    std::string mixedScripts() { return fragments(1 + pick(10)); }

    std::string fragments(std::size_t n) {
        static constexpr std::string_view parts[] = {
            "1", "12", "007", "1,234", "-", "+", ".", ",", "/", ":", " ", "  ", "\t", "\n",
            "\u00A0", "\u3000", "\u2028", "\u202F", "\u0085", "\u1680",
            "\u0663", "\u0967\u0968", "\uFF11\uFF12", "\u4E00\u4E8C", "\u0661\u0662\u0663",
            "\u0928\u093C", "\u00E9", "e\u0301", "\u00DF", "\u0130", "\u212A", "\u03A3", "\U0001F600",
            "\uFEFF", "\u200D", std::string_view("\0", 1), "st", "th", "nd", "rd", "ST", "Q", "q", "x", "X", "K", "M",
            "am", "p.m.", "est", "UTC", "km", "\u00B0C", "m\u00B3", "sq ft", "%", "#", "$", "US$",
            "\u20AC", "\u00A3", "\u00A5", "\u20A9", "@", "&", "jan", "January", "the ", "AD", "b.c.",
            "'", "s", "St", "N", "IL", "62704", "million", "thousand", "b", "k", "hr", "/s", "-", "--",
            "(", ")", "www", "viduzadeveloper", "..", "0", "9", "99999", "2024", "1/2", "12:30"};
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += parts[pick(std::size(parts))];
        return out;
    }

    std::string mutate() {
        std::string s = samples_[pick(samples_.size())];
        const std::size_t edits = 1 + pick(4);
        for (std::size_t i = 0; i < edits; ++i) {
            const std::size_t at = pick(s.size() + 1);
            switch (pick(5)) {
                case 0: s.insert(at, fragments(1)); break;
                case 1: if (at < s.size()) s.erase(at, 1 + pick(3)); break;
                case 2: if (at < s.size()) s[at] = static_cast<char>(pick(256)); break;
                case 3: s.insert(at, std::string(1 + pick(40), static_cast<char>('0' + pick(10)))); break;
                default: s += samples_[pick(samples_.size())]; break;
            }
        }
        return s;
    }

    std::mt19937_64 engine_;
    std::vector<std::string> samples_;
};

// Calls `each` with generated inputs until `budget` has passed, and with at least `minimum` of them
// however slow the machine is, so what a test expects of the inputs never depends on the load;
// gives the number of inputs fed. Under the sanitizers, the minimum alone.
template <class Each>
std::size_t feed_hostile_inputs(HostileInputGenerator& generator, std::chrono::steady_clock::duration budget, Each&& each,
                                std::size_t minimum = 4096) {
    if constexpr (kSanitizedBuild) budget = std::chrono::steady_clock::duration::zero();
    const auto end = std::chrono::steady_clock::now() + budget;
    std::size_t count = 0;
    while (count < minimum || std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i, ++count) each(generator.next());
    }
    return count;
}

}  // namespace lexwright::testing
