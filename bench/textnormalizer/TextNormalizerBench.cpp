// normalizeSentence of the shared TextNormalizer on 200 sentences of 12 to 16 words that hold a
// symbol word (so the tagger parses them) against 200 sentences of the same lengths without one;
// prints sentences per second, the mean and the p99 time per sentence of each, and their ratio; then
// the time of one 8 KB text dense with symbol words.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/textnormalizer/TextNormalizer.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string_view> kPlain{"the", "meeting", "was", "about", "our", "plan", "for", "next", "week",
                                           "and", "it", "went", "well", "we", "paid", "five", "dollars", "today"};
const std::vector<std::string_view> kSymbol{"period", "dash", "colon", "pipe", "slash", "dot", "plus", "hash", "percent"};

std::vector<std::string> sentences(std::mt19937& rng, bool withSymbol) {
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) {
        const std::size_t words = 12 + rng() % 5;
        std::string s;
        const std::size_t symbolAt = rng() % words;
        for (std::size_t w = 0; w < words; ++w) {
            const std::string_view word = withSymbol && w == symbolAt ? kSymbol[rng() % kSymbol.size()] : kPlain[rng() % kPlain.size()];
            if (!s.empty()) s += ' ';
            s += word;
        }
        out.push_back(std::move(s));
    }
    return out;
}

struct Figures {
    double perSecond, meanUs, p99Us;
};

Figures measure(const std::vector<std::string>& texts) {
    auto& normalizer = vocalith::TextNormalizer::shared();
    for (const auto& t : texts) (void)normalizer.normalizeSentence(t);  // warm: the dictionary loads once
    std::vector<double> each;
    for (int round = 0; round < 3; ++round) {
        for (const auto& t : texts) {
            const auto start = Clock::now();
            const std::string out = normalizer.normalizeSentence(t + " ");  // a new text: no parse kept
            each.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (out.empty()) return {};
        }
    }
    double total = 0;
    for (double d : each) total += d;
    std::sort(each.begin(), each.end());
    const double mean = total / static_cast<double>(each.size());
    return {1e6 / mean, mean, each[each.size() * 99 / 100]};
}

// One text of about 8 KB in which every third or fourth word is a symbol word, as a hostile
// recognizer text could be: the tagger reads it window by window, up to the cap, not per word.
void denseText(std::mt19937& rng) {
    std::string text;
    std::size_t symbolWords = 0;
    while (text.size() < 8192) {
        for (int w = 0; w < 2 + static_cast<int>(rng() % 2); ++w) text.append(kPlain[rng() % kPlain.size()]).push_back(' ');
        text.append(kSymbol[rng() % kSymbol.size()]).push_back(' ');
        ++symbolWords;
    }
    const auto start = Clock::now();
    const std::string out = vocalith::TextNormalizer::shared().normalizeSentence(text);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("dense text: %zu bytes, %zu symbol words, %.0f ms (%s)\n", text.size(), symbolWords, ms,
                out.empty() ? "no output" : "normalised");
}

}  // namespace

int main() {
    std::mt19937 rng(107);
    const Figures with = measure(sentences(rng, true));
    const Figures without = measure(sentences(rng, false));
    std::printf("%-16s %14s %12s %12s\n", "sentences", "sentences/s", "mean(us)", "p99(us)");
    std::printf("%-16s %14.0f %12.1f %12.1f\n", "symbol words", with.perSecond, with.meanUs, with.p99Us);
    std::printf("%-16s %14.0f %12.1f %12.1f\n", "none", without.perSecond, without.meanUs, without.p99Us);
    std::printf("mean ratio (with / without): %.1f\n", with.meanUs / without.meanUs);
    denseText(rng);
    return 0;
}
