// MandarinJiebaHmm::segment against jieba.finalseg.cut (python3-jieba) on the same strings, one
// thread each, characters per second and their ratio (goal: 20 times jieba's rate); the tables'
// load time and the resident memory they add are printed too.
//
// Run: build/bench/g2p_mandarin/bench_g2p_mandarin_Segment [work folder]
// The work folder holds the three "jieba_hmm_*.bin" tables and "jieba_reference.txt", made by the
// g2p tests' build (target vocalith_g2p_mandarin_jieba).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"
#include "bench/BenchTiming.h"
#include "bench/g2p_mandarin/MandarinBench.h"

namespace {

#ifndef MANDARIN_JIEBA_DIR
#define MANDARIN_JIEBA_DIR "build/Vocalith/synthesis/g2p/mandarin-jieba"
#endif

// Characters per second of jieba's own cut over every string, once its module has loaded.
double jiebaRate(const std::filesystem::path& strings) {
    const std::string script =
        "import sys, time\n"
        "from jieba import finalseg\n"
        "texts = [l.rstrip('\\n') for l in open(sys.argv[1], encoding='utf-8') if l.strip()]\n"
        "chars = 0\n"
        "start = time.perf_counter()\n"
        "while time.perf_counter() - start < 1.0:\n"
        "    for t in texts:\n"
        "        list(finalseg.cut(t))\n"
        "    chars += sum(len(t) for t in texts)\n"
        "print(chars / (time.perf_counter() - start))\n";
    return bench::mandarin::pythonRate(script, strings);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : MANDARIN_JIEBA_DIR;
    std::vector<std::string> texts;
    {
        std::ifstream in(folder / "jieba_reference.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("#han\t", 0) != 0 && line.rfind("#mixed\t", 0) != 0) continue;
            const auto first = line.find('\t');
            texts.push_back(line.substr(first + 1, line.find('\t', first + 1) - first - 1));
        }
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no strings in %s (build the target vocalith_g2p_mandarin_jieba)\n",
                     (folder / "jieba_reference.txt").c_str());
        return 2;
    }
    std::size_t characters = 0;
    for (const auto& t : texts) characters += vocalith::mandarin::characterCount(t);

    const long before = bench::mandarin::residentKilobytes();
    const auto loadStart = bench::Clock::now();
    const vocalith::MandarinJiebaHmm hmm(vocalith::MandarinJiebaHmmTables::load(folder));
    const double loadSeconds = bench::seconds(loadStart);
    const long after = bench::mandarin::residentKilobytes();

    const auto strings = std::filesystem::temp_directory_path() / "bench_g2p_mandarin_segment.txt";
    {
        std::ofstream out(strings);
        for (const auto& t : texts) out << t << "\n";
    }
    const double referenceRate = jiebaRate(strings);
    std::filesystem::remove(strings);
    if (referenceRate <= 0) {
        std::fprintf(stderr, "jieba.finalseg.cut did not run (python3-jieba missing?)\n");
        return 1;
    }

    std::size_t done = 0, words = 0;
    const auto start = bench::Clock::now();
    do {
        for (const auto& t : texts) words += hmm.segment(t).size();
        done += characters;
    } while (bench::seconds(start) < 1.0);
    const double rate = static_cast<double>(done) / bench::seconds(start);

    std::printf("strings: %zu, characters: %zu, words cut: %zu\n", texts.size(), characters, words);
    std::printf("tables: %zu characters, loaded in %.1f ms, +%ld kB resident\n", hmm.tables().emit().size(),
                loadSeconds * 1e3, after - before);
    std::printf("jieba.finalseg.cut:       %12.0f chars/s\n", referenceRate);
    std::printf("MandarinJiebaHmm.segment: %12.0f chars/s  %6.1fx (goal 20x)\n", rate, rate / referenceRate);
    return rate / referenceRate >= 20.0 ? 0 : 1;
}
