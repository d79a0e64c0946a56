// FrenchG2P against `espeak-ng -q --ipa -v fr` on the same text, words per second, both on the cores
// the benchmark is given (run it under `taskset -c N` for one core).
// The words are spread over Debian's French word list (wfrench); half of them form the lexicon,
// the other half are answered by a table fallback that costs nothing, so that both the lexicon
// path and the fallback's adaptation are timed. Each round uses a fresh FrenchG2P, whose fallback
// cache starts empty.
// Usage: bench_g2p_French [word list] [words]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

using bench::seconds;
using bench::timedCommand;

std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool lowerCaseLetters(const std::string& w) {
    for (unsigned char c : w)
        if ((c < 'a' || c > 'z') && c < 0x80) return false;
    return !w.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path list = argc > 1 ? argv[1] : "/usr/share/dict/french";
    const std::size_t wanted = argc > 2 ? std::stoul(argv[2]) : 20000;
    std::vector<std::string> all;
    for (auto& w : lines(list))
        if (lowerCaseLetters(w)) all.push_back(w);
    std::vector<std::string> words;
    const std::size_t step = std::max<std::size_t>(1, all.size() / wanted);
    for (std::size_t i = 0; i < all.size() && words.size() < wanted; i += step) words.push_back(all[i]);

    const fs::path dir = fs::temp_directory_path() / ("g2p_french_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream perWord(dir / "words.txt");
        for (const auto& w : words) perWord << w << "\n";
        std::ofstream sentences(dir / "text.txt");
        for (std::size_t i = 0; i < words.size(); ++i) sentences << words[i] << (i % 12 == 11 ? ".\n" : " ");
    }
    // The readings of the lexicon and the fallback table (not timed).
    timedCommand("espeak-ng -q --ipa -v fr < " + (dir / "words.txt").string() + " > " + (dir / "ipa.txt").string());
    const auto readings = lines(dir / "ipa.txt");
    if (readings.size() != words.size()) {
        std::cerr << "espeak-ng gave " << readings.size() << " lines for " << words.size() << " words\n";
        return 1;
    }
    vocalith::KokoroAneLexicon lexicon;
    auto table = std::make_shared<std::unordered_map<std::string, std::string>>();
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string r = readings[i];
        while (!r.empty() && (r.back() == '-' || r.back() == ' ')) r.pop_back();
        if (i % 2 == 0)
            lexicon.lower[words[i]] = r;
        else
            (*table)[words[i]] = r;
    }
    const vocalith::FrenchG2P::Fallback fallback = [table](const std::string& w) -> std::optional<std::string> {
        const auto it = table->find(w);
        return it == table->end() ? std::nullopt : std::optional(it->second);
    };
    std::string text;
    {
        std::ifstream in(dir / "text.txt");
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }

    // Ours and espeak-ng take turns, round by round, on the cores the benchmark was given, so that
    // a change in the machine's load reaches both; each side's figure is its median round.
    constexpr int kRounds = 5;
    std::vector<double> ourRates, espeakRates;
    std::size_t out = 0;
    int calls = 0;
    for (int round = 0; round < kRounds; ++round) {
        double ours = 0;
        int repeats = 0;
        do {
            vocalith::FrenchG2P g2p(lexicon, fallback);
            const auto start = Clock::now();
            out += g2p.phonemize(text).size();
            ours += seconds(start);
            ++repeats;
        } while (ours < 0.4);
        calls += repeats;
        ourRates.push_back(static_cast<double>(words.size()) * repeats / ours);
        const double espeak = timedCommand("espeak-ng -q --ipa -v fr < " + (dir / "text.txt").string() + " > /dev/null");
        espeakRates.push_back(static_cast<double>(words.size()) / espeak);
    }
    const double ourRate = bench::spread(ourRates).median, espeakRate = bench::spread(espeakRates).median;
    const int rounds = calls;

    std::printf("%zu words of %s, half in the lexicon, half from a table fallback (%zu phoneme bytes per round)\n",
                words.size(), list.c_str(), out / static_cast<std::size_t>(rounds));
    std::printf("FrenchG2P: %.0f words/s; espeak-ng: %.0f words/s; ratio %.1fx (goal >= 10x; median of %d "
                "alternating rounds)\n",
                ourRate, espeakRate, ourRate / espeakRate, kRounds);
    fs::remove_all(dir);
    return 0;
}
