// SpanishG2P against espeak-ng on the same words, one thread each, words per second and their
// ratio (goal: 20 times espeak-ng's rate), both on the cores the benchmark is given (run it under
// `taskset -c N` for one core).
//
// Run: build/bench/g2p_latin/bench_g2p_Spanish [work folder]
// The work folder holds "es_words.txt" and "es_lexicon_cache.json", the words and lexicon the
// test build makes (default: the build's Vocalith/synthesis/g2p/es-lexicon, made with this benchmark).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"
#include "bench/BenchTiming.h"

namespace {

using bench::Clock;
using bench::seconds;

// Words per second of the front end over all words, repeated until a second has passed.
double frontEndRate(const std::vector<std::string>& words, const vocalith::KokoroAneLexicon& lexicon) {
    std::size_t done = 0, bytes = 0;
    const auto start = Clock::now();
    do {
        for (const auto& w : words) bytes += vocalith::SpanishG2P::phonemize(w, lexicon).size();
        done += words.size();
    } while (seconds(start) < 1.0);
    const double rate = static_cast<double>(done) / seconds(start);
    if (bytes == 0) std::fprintf(stderr, "no output\n");
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef G2P_ES_LEXICON_DIR
    const std::filesystem::path folder = argc > 1 ? argv[1] : G2P_ES_LEXICON_DIR;
#else
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/Vocalith/synthesis/g2p/es-lexicon";
#endif
    std::ifstream in(folder / "es_words.txt");
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) words.push_back(line);
    if (words.empty()) {
        std::fprintf(stderr, "no words in %s (build the target vocalith_g2p_latin_lexicons)\n",
                     (folder / "es_words.txt").c_str());
        return 2;
    }

    std::optional<vocalith::KokoroAneLexicon> lexicon;
    if (std::filesystem::exists(folder / "es_lexicon_cache.json"))
        lexicon = vocalith::loadLexiconCache(folder / "es_lexicon_cache.json");

    // espeak-ng as the lexicon was made: one word a clause, one process for all of them.
    const auto clauses =
        std::filesystem::temp_directory_path() / ("bench_g2p_spanish_words_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(clauses);
        for (const auto& w : words) out << w << ".\n";
    }
    const std::string command = "espeak-ng -q --ipa -v es -f '" + clauses.string() + "' > /dev/null";

    // Ours and espeak-ng take turns, round by round, on the cores the benchmark was given, so that
    // a change in the machine's load reaches both; each figure is its median round.
    constexpr int kRounds = 5;
    std::vector<double> espeakRates, rulesRates, lexiconRates;
    for (int round = 0; round < kRounds; ++round) {
        rulesRates.push_back(frontEndRate(words, vocalith::KokoroAneLexicon::empty()));
        if (lexicon) lexiconRates.push_back(frontEndRate(words, *lexicon));
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double espeakSeconds = seconds(start);
        if (status != 0) {
            std::filesystem::remove(clauses);
            std::fprintf(stderr, "espeak-ng failed (%d)\n", status);
            return 1;
        }
        espeakRates.push_back(static_cast<double>(words.size()) / espeakSeconds);
    }
    std::filesystem::remove(clauses);
    const double espeakRate = bench::spread(espeakRates).median;
    const double rulesRate = bench::spread(rulesRates).median;

    std::printf("words: %zu; each figure the median of %d alternating rounds\n", words.size(), kRounds);
    std::printf("espeak-ng -q --ipa:             %10.0f words/s\n", espeakRate);
    std::printf("SpanishG2P, rules alone:        %10.0f words/s  %6.1fx (goal 20x)\n", rulesRate, rulesRate / espeakRate);
    if (lexicon) {
        const double lexiconRate = bench::spread(lexiconRates).median;
        std::printf("SpanishG2P, with the lexicon:   %10.0f words/s  %6.1fx (goal 20x)\n", lexiconRate,
                    lexiconRate / espeakRate);
    }
    return rulesRate / espeakRate >= 20.0 ? 0 : 1;
}
