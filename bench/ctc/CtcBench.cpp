// Run: build/bench/ctc/bench_ctc
//   BM_AlignTermsOverAnHour: CtcDPAlgorithm::alignExpandedKeyword for 100 terms of 2 to 8 tokens
//     over 45,000 frames (an hour at 80 ms) of 1,025 log-probabilities; s_per_term_hour is the
//     time one term costs per hour of audio.
//   BM_BpeTextInOneCall: a 10,000-word text encoded in one call; BM_BpeSingleWords: 10,000 words
//     one call each (the way vocabulary terms are encoded; goal >= 1 million words per second).
//   Both on one core, with a tokenizer of ~1,000 merges learnt from the same kind of words.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/ctc/BpeTokenizer.h"
#include "Vocalith/recognition/ctc/CtcDPAlgorithm.h"

namespace {

using vocalith::BpeTokenizer;
using vocalith::CtcDPAlgorithm;
using vocalith::CtcLogProbs;

// Token ids run from 0 to 1023 and the blank takes the last column, 1024, so a row needs
// vocabularySize entries and a draw modulo blankId can't hit the blank.
constexpr int vocabularySize = 1025;
constexpr int blankId = 1024;
constexpr int hourFrames = 45000;

// Built on the first call and kept for the life of the process: 45,000 rows of 1,025 floats, about
// 185 MB. Callers must fetch it before their timed loop, or the filling is measured too.
const CtcLogProbs& hourOfLogProbs() {
    static const CtcLogProbs rows = [] {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> logit(-8.0f, 0.0f);
        CtcLogProbs out(hourFrames, std::vector<float>(vocabularySize));
        for (auto& row : out) {
            float sum = 0;
            // The assignment inside exp stores the logit in the row and adds its exponential to
            // the sum in a single pass.
            for (auto& v : row) sum += std::exp(v = logit(random));
            row[blankId] = 2.0f;  // mostly blank, as speech is
            sum += std::exp(2.0f);
            const float logSum = std::log(sum);
            for (auto& v : row) v -= logSum;
        }
        return out;
    }();
    return rows;
}

void BM_AlignTermsOverAnHour(benchmark::State& state) {
    const auto& rows = hourOfLogProbs();
    std::mt19937 random(2);
    std::vector<std::vector<int>> terms(100);
    for (auto& t : terms) {
        // The remainder is 0 to 6, which gives lengths of 2 to 8 tokens.
        t.resize(2 + random() % 7);
        for (auto& id : t) id = static_cast<int>(random() % blankId);
    }
    std::size_t detections = 0;
    for (auto _ : state) {
        for (const auto& t : terms) detections += CtcDPAlgorithm::alignExpandedKeyword(rows, t, true, blankId, -15.0f).size();
    }
    benchmark::DoNotOptimize(detections);
    // Shown in seconds with a prefix: "8m" is 8 ms per term and hour of audio.
    state.counters["s_per_term_hour"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(terms.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Two passes over 100 terms make 200 alignments; the inverted rate divides the time by that count,
// so 1.6 s in total shows as 8m.
BENCHMARK(BM_AlignTermsOverAnHour)->Unit(benchmark::kMillisecond)->Iterations(2);

// Words made of syllables, with a Zipf-like choice so that merges have something to learn.
std::vector<std::string> makeWords(std::size_t count, unsigned seed) {
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ra", "sto", "ve", "tin", "ar", "el", "qu",
                                      "ost", "rel", "vo", "ca", "lith", "spe", "ech", "ing", "ter", "on", "de"};
    std::mt19937 random(seed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string word;
        const int parts = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < parts; ++p) {
            // Taking the smaller of two draws favours the front of the table: index 0 comes up
            // with probability 43/484, about 9 %, and index 21 with 1/484, about 0.2 %.
            const auto k = std::min<std::size_t>(random() % 22, random() % 22);
            word += syllables[k];
        }
        // The shift from 'a' to 'A' relies on every syllable starting with a lower-case ASCII
        // letter.
        if (random() % 9 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        out.push_back(word);
    }
    return out;
}

// A tokenizer.json learnt by merging the most frequent pair, 1,000 times.
std::shared_ptr<const BpeTokenizer> learnTokenizer() {
    // Maps each word, as its current list of symbols, to how often it occurs, so repeated words
    // are stored once and weigh in by their count.
    std::map<std::vector<std::string>, int> corpus;
    for (const auto& w : makeWords(20000, 3)) {
        std::vector<std::string> symbols{"\u2581"};
        for (const char c : w) symbols.emplace_back(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        ++corpus[symbols];
    }
    nlohmann::json vocab = nlohmann::json::object();
    int next = 0;
    // Ids are handed out in order of first appearance: <unk> is 0, the word marker 1, 'a' to 'z' 2
    // to 27, and merged pieces follow from 28. Two different merges can spell the same piece; the
    // check then keeps the first id and leaves no gap.
    const auto add = [&](const std::string& piece) {
        if (!vocab.contains(piece)) vocab[piece] = next++;
    };
    add("<unk>");
    add("\u2581");
    for (char c = 'a'; c <= 'z'; ++c) add(std::string(1, c));
    std::vector<std::string> merges;
    for (int m = 0; m < 1000; ++m) {
        std::map<std::pair<std::string, std::string>, int> counts;
        for (const auto& [symbols, n] : corpus)
            for (std::size_t i = 0; i + 1 < symbols.size(); ++i) counts[{symbols[i], symbols[i + 1]}] += n;
        // Once every word is a single symbol there are no pairs left, and max_element would return
        // end(), which must not be dereferenced.
        if (counts.empty()) break;
        // On a tie max_element keeps the first maximum, and the map is sorted, so the smallest
        // pair wins and each run learns the same merges.
        const auto best = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        merges.push_back(best.first + " " + best.second);
        add(best.first + best.second);
        std::map<std::vector<std::string>, int> merged;
        for (const auto& [symbols, n] : corpus) {
            std::vector<std::string> out;
            // Replaces the pair from left to right without overlap: with the pair k, a, the
            // marker, k, a become the marker and ka.
            for (std::size_t i = 0; i < symbols.size();) {
                if (i + 1 < symbols.size() && symbols[i] == best.first && symbols[i + 1] == best.second) {
                    out.push_back(best.first + best.second);
                    i += 2;
                } else {
                    out.push_back(symbols[i++]);
                }
            }
            merged[out] += n;
        }
        corpus = std::move(merged);
    }
    const nlohmann::json root = {{"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
    return BpeTokenizer::parse(root.dump());
}

// Both text benchmarks share this one tokenizer, learnt on first use.
const std::shared_ptr<const BpeTokenizer>& tokenizer() {
    static const auto t = learnTokenizer();
    return t;
}

void BM_BpeTextInOneCall(benchmark::State& state) {
    std::string text;
    for (const auto& w : makeWords(10000, 4)) text += (text.empty() ? "" : " ") + w;
    const auto& t = tokenizer();  // learnt outside the timing
    std::size_t ids = 0;
    for (auto _ : state) ids += t->encode(text, false, true).size();
    benchmark::DoNotOptimize(ids);
    state.counters["words_per_s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BpeTextInOneCall)->Unit(benchmark::kMillisecond);

// Unlike the single-text benchmark, this pays the fixed cost of an encode call for every word.
void BM_BpeSingleWords(benchmark::State& state) {
    const auto words = makeWords(10000, 5);
    const auto& t = tokenizer();
    std::size_t ids = 0;
    for (auto _ : state)
        for (const auto& w : words) ids += t->encode(w, false, true).size();
    benchmark::DoNotOptimize(ids);
    state.counters["words_per_s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BpeSingleWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
