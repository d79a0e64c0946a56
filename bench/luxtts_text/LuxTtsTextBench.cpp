// The LuxTTS text front end, ours and the reference on the cores the benchmark is given (run it under
// `taskset -c N` for one core): phonemize against `espeak-ng -q --ipa -v en-us` on
// the same text (words per second), and a cold load of the shipped resources against Python
// reading the same files (raw DEFLATE, lines into a dict, the aux JSON); the two sides take
// alternating rounds and each side's figure is its median round.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsResources.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

using bench::seconds;
using bench::timedCommand;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    vocalith::AppLogger::setMirrorsToConsole(false);
    const fs::path textFile = argc > 1 ? argv[1] : "/usr/share/common-licenses/GPL-3";
    const std::string text = readAll(textFile);
    std::size_t words = 0;
    {
        std::istringstream in(text);
        std::string w;
        while (in >> w) ++words;
    }
    const fs::path dir = fs::temp_directory_path() / ("luxtts_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeAll(dir / "lexicon.tsv.zz", *vocalith::luxtts::bundledResource("luxtts_en_us_lexicon.tsv", "zz"));
    writeAll(dir / "aux.json", *vocalith::luxtts::bundledResource("luxtts_en_us_g2p_aux", "json"));

    // Ours and each reference take turns, round by round, so that a change in the machine's load
    // reaches both; each side's figure is its median round. Python times its own load, so that
    // the interpreter's start-up is not counted against it; each of our loads starts from fresh
    // pages (the last round's go back to the kernel), as Python's new process does.
    const std::string script = dir / "load.py";
    writeAll(script,
             "import json, sys, time, zlib\n"
             "t = time.perf_counter()\n"
             "text = zlib.decompress(open(sys.argv[1], 'rb').read(), -15).decode('utf-8')\n"
             "rows = {}\n"
             "for line in text.split('\\n'):\n"
             "    fields = line.split('\\t')\n"
             "    if len(fields) >= 2: rows[fields[0]] = fields[1:8]\n"
             "aux = json.load(open(sys.argv[2], encoding='utf-8'))\n"
             "open(sys.argv[3], 'w').write(repr(time.perf_counter() - t))\n");
    constexpr int kRounds = 5;
    std::vector<double> ourLoads, pythonLoads, ourRates, espeakRates;
    std::optional<vocalith::LuxTtsG2p> g2p;
    std::size_t out = 0;
    int calls = 0;
    for (int round = 0; round < kRounds; ++round) {
        g2p.reset();
        malloc_trim(0);
        auto start = Clock::now();
        g2p.emplace(vocalith::LuxTtsG2p::load(dir / "lexicon.tsv.zz", dir / "aux.json"));
        ourLoads.push_back(seconds(start));
        timedCommand(bench::pythonInterpreter() + " " + script + " " + (dir / "lexicon.tsv.zz").string() + " " + (dir / "aux.json").string() +
                     " " + (dir / "py.txt").string());
        pythonLoads.push_back(std::stod(readAll(dir / "py.txt")));

        // Phonemize: repeated until 0.4 s have passed, against one espeak-ng run over the text.
        int repeats = 0;
        start = Clock::now();
        do {
            out += g2p->phonemize(text).size();
            ++repeats;
        } while (seconds(start) < 0.4);
        ourRates.push_back(static_cast<double>(words) * repeats / seconds(start));
        calls += repeats;
        const double espeak = timedCommand("espeak-ng -q --ipa -v en-us -f " + textFile.string() + " > /dev/null");
        espeakRates.push_back(static_cast<double>(words) / espeak);
    }
    const double ourRate = bench::spread(ourRates).median, espeakRate = bench::spread(espeakRates).median;
    const double ourLoad = bench::spread(ourLoads).median, pythonLoad = bench::spread(pythonLoads).median;

    std::printf("text: %s, %zu words (%zu phoneme bytes per call)\n", textFile.c_str(), words,
                out / static_cast<std::size_t>(calls));
    std::printf("phonemize: %.0f words/s; espeak-ng: %.0f words/s; ratio %.1fx (goal >= 10x; median of %d alternating "
                "rounds)\n",
                ourRate, espeakRate, ourRate / espeakRate, kRounds);
    std::printf("cold load: %.1f ms (%zu rows); python: %.1f ms; ratio %.1fx (goal >= 3x; median of %d alternating "
                "rounds)\n",
                ourLoad * 1000, g2p->entries().size(), pythonLoad * 1000, pythonLoad / ourLoad, kRounds);

    // Long runs of digits, of "1,", of dotted letters, abbreviations and signs: every pattern must
    // stay linear in their length (goal < 50 ms).
    int status = 0;
    for (const auto& [label, unit] : {std::pair<const char*, std::string>{"8 KB of digits", "9"}, {"8 KB of \"1,\"", "1,"},
                                      {"8 KB of \"a.\"", "a."}, {"8 KB of \"St. \"", "St. "}, {"8 KB of \"+1 \"", "+1 "}}) {
        std::string run;
        while (run.size() < 8192) run += unit;
        auto start = Clock::now();
        const auto normalized = vocalith::LuxTtsEnglishNormalizer::normalize(run);
        const double normalizeTime = seconds(start);
        start = Clock::now();
        const auto phonemes = g2p->phonemize(run);
        const double phonemizeTime = seconds(start);
        const bool met = normalizeTime < 0.05 && phonemizeTime < 0.05;
        std::printf("%s: normalize %.1f ms, phonemize %.1f ms (%zu phoneme bytes; goal < 50 ms each)%s\n", label,
                    normalizeTime * 1000, phonemizeTime * 1000, phonemes.size(), met ? "" : " MISSED");
        if (normalized.empty() || !met) status = 1;
    }
    fs::remove_all(dir);
    return status;
}
