// Kokoro's English phonemizer on 100,000 words of the CMU dictionary, one thread, against
// `espeak-ng -q --ipa -v en-us` on the same words (one per line) in the same run, both on the
// cores the benchmark is given (run it under `taskset -c N` for one core); words per second and
// the ratio (goal: at least 50 times espeak-ng's rate).
// Usage: bench_g2p_English [folder holding us_lexicon_cache.json]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/synthesis/frontend/UsLexicon.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

constexpr std::size_t wordCount = 100000;

}  // namespace

int main(int argc, char** argv) {
#ifdef US_LEXICON_FOLDER
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(US_LEXICON_FOLDER);
#else
    if (argc < 2) {
        std::cerr << "usage: bench_g2p_English <folder holding us_lexicon_cache.json>\n";
        return 2;
    }
    const fs::path folder = argv[1];
#endif
    vocalith::AppLogger::setMirrorsToConsole(false);
    vocalith::LexiconAssetCache cache;
    cache.ensureLoaded(folder, vocalith::test::usLexiconSymbols());
    const auto lexicons = cache.lexicons();

    // The same 100,000 dictionary words for both, in a fixed random order.
    std::vector<std::string> words;
    for (const auto& [word, pieces] : lexicons.word)
        if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) words.push_back(word);
    std::sort(words.begin(), words.end());
    std::shuffle(words.begin(), words.end(), std::mt19937(20261217));
    if (words.size() < wordCount) {
        std::cerr << "the lexicon has only " << words.size() << " plain words\n";
        return 1;
    }
    words.resize(wordCount);

    const vocalith::KokoroAneEnglishPhonemizer phonemizer(lexicons.word, lexicons.caseSensitive, {}, {",", "."});

    // Ours and espeak-ng take turns on the same slice of the words, a slice a round, on the cores
    // the benchmark was given, so that a change in the machine's load reaches both; each rate is
    // its median round.
    constexpr std::size_t kRounds = 5, sliceWords = wordCount / kRounds;
    const fs::path list = fs::temp_directory_path() / ("g2p_english_bench_" + std::to_string(::getpid()) + ".txt");
    const std::string command = "espeak-ng -q --ipa -v en-us -f " + list.string() + " > /dev/null";
    std::vector<double> oursRates, espeakRates;
    std::size_t bytes = 0;
    double ours = 0, espeak = 0;
    for (std::size_t round = 0; round < kRounds; ++round) {
        const auto first = words.begin() + static_cast<std::ptrdiff_t>(round * sliceWords);
        const std::vector<std::string> slice(first, first + static_cast<std::ptrdiff_t>(sliceWords));
        {
            std::ofstream out(list);
            for (const auto& word : slice) out << word << "\n";
        }
        const auto start = Clock::now();
        for (const auto& word : slice) bytes += phonemizer.phonemize(word).size();
        const double oursSeconds = bench::seconds(start);
        const auto espeakStart = Clock::now();
        const int status = std::system(command.c_str());
        const double espeakSeconds = bench::seconds(espeakStart);
        if (status != 0) {
            fs::remove(list);
            std::cerr << "failed: " << command << "\n";
            return 1;
        }
        ours += oursSeconds;
        espeak += espeakSeconds;
        oursRates.push_back(sliceWords / oursSeconds);
        espeakRates.push_back(sliceWords / espeakSeconds);
    }
    fs::remove(list);

    const double oursRate = bench::spread(oursRates).median, espeakRate = bench::spread(espeakRates).median;
    std::cout << "English phonemizer: " << wordCount << " words in " << ours << " s, " << oursRate << " words/s ("
              << bytes << " bytes of phonemes)\n"
              << "espeak-ng -q --ipa: " << wordCount << " words in " << espeak << " s, " << espeakRate << " words/s\n"
              << "ratio: " << oursRate / espeakRate << "x (goal >= 50x; median of " << kRounds
              << " alternating rounds of " << sliceWords << " words)\n";
    return 0;
}
