// The Japanese front end on IPAdic rebuilt from Debian's seeds, one thread each, in one run:
// - the tokenizer against `mecab -Owakati` on the same dictionary and the same 650,000 characters
//   of text generated from the dictionary's surface forms: characters per second and the ratio
//   (goal: at least 1);
// - unknown katakana runs of 10,000 and 100,000 characters: the time ratio (goal: at most 12,
//   linear time);
// - the whole front end in characters per second, and the dictionary's construction time and
//   resident memory (printed).
// The tokenizer and mecab are each timed as the fastest of three alternating rounds, in CPU time.
// Usage: bench_g2p_japanese [folder of the rebuilt dictionary, with surfaces.txt]
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCharacters = 650000;

std::size_t scalarCount(const std::string& text) { return vocalith::decodeScalars(text).size(); }

// Resident memory in kB, from /proc.
long residentKilobytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string randomKatakana(std::size_t n, std::mt19937& random) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) vocalith::appendUtf8(out, static_cast<char32_t>(0x30A1 + random() % 0x56));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef G2P_JA_IPADIC_DIR
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(G2P_JA_IPADIC_DIR);
#else
    if (argc < 2) {
        std::cerr << "usage: bench_g2p_japanese <rebuilt IPAdic folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
#endif
    const long before = residentKilobytes();
    auto start = bench::Clock::now();
    const auto dictionary = std::make_shared<const vocalith::JapaneseMecabDictionary>(folder);
    const double construction = bench::seconds(start);
    const long resident = residentKilobytes() - before;
    const vocalith::JapaneseTokenizer tokenizer(dictionary);

    // Lines of 10 to 80 characters joining surface forms, 650,000 characters in all.
    std::vector<std::string> surfaces;
    {
        std::ifstream in(folder / "surfaces.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.find(' ') == std::string::npos) surfaces.push_back(line);
    }
    if (surfaces.empty()) {
        std::cerr << "no surfaces.txt in " << folder << "\n";
        return 1;
    }
    std::mt19937 random(20261217);
    std::vector<std::string> lines;
    std::size_t characters = 0;
    while (characters < kCharacters) {
        std::string line;
        const std::size_t target = 10 + random() % 71;
        std::size_t length = 0;
        while (length < target && characters + length < kCharacters) {
            const std::string& s = surfaces[random() % surfaces.size()];
            line += s;
            length += scalarCount(s);
        }
        characters += length;
        lines.push_back(std::move(line));
    }
    const fs::path work = fs::temp_directory_path() / ("bench_g2p_japanese." + std::to_string(getpid()));
    fs::create_directories(work);
    {
        std::ofstream out(work / "input.txt");
        for (const auto& l : lines) out << l << '\n';
    }

    // The text's timings are the fastest of three rounds, each running the tokenizer and then
    // mecab. The goal compares CPU time (the tokenizer's thread, mecab's process): the machine may
    // be shared, and wall time then counts the spells in which other work held the core, which
    // fall on either side by chance. Wall time is printed beside it.
    const std::string command = "mecab -Owakati -d '" + folder.string() + "' '" + (work / "input.txt").string() +
                                "' > /dev/null";
    std::size_t words = 0;
    double ours = 0, reference = 0, oursWall = 0, referenceWall = 0;
    for (int k = 0; k < 3; ++k) {
        const auto from = bench::Clock::now();
        const double cpu = bench::threadCpuSeconds();
        words = 0;
        for (const auto& line : lines) words += tokenizer.tokenize(line).size();
        const double t = bench::threadCpuSeconds() - cpu, tWall = bench::seconds(from);
        const double children = bench::childrenCpuSeconds();
        const double rWall = bench::timedCommand(command);
        const double r = bench::childrenCpuSeconds() - children;
        if (k == 0 || t < ours) ours = t;
        if (k == 0 || r < reference) reference = r;
        if (k == 0 || tWall < oursWall) oursWall = tWall;
        if (k == 0 || rWall < referenceWall) referenceWall = rWall;
    }
    const double ourRate = static_cast<double>(characters) / ours;
    const double referenceRate = static_cast<double>(characters) / reference;

    std::mt19937 kana(7);
    const std::string run10k = randomKatakana(10000, kana), run100k = randomKatakana(100000, kana);
    // One run each, each on a thread of its own: the tokenizer keeps a thread's working memory
    // for its next short text, and the short run would otherwise reuse what the text above left
    // while the long one maps fresh memory, which would compare the allocator, not the tokenizer.
    const auto onItsOwnThread = [&](const std::string& text) {
        double t = 0;
        std::thread([&] {
            const double from = bench::threadCpuSeconds();
            (void)tokenizer.tokenize(text);
            t = bench::threadCpuSeconds() - from;
        }).join();
        return t;
    };
    const double t10k = onItsOwnThread(run10k);
    const double t100k = onItsOwnThread(run100k);

    vocalith::JapaneseG2P g2p(dictionary, "");
    start = bench::Clock::now();
    for (const auto& line : lines) (void)g2p.phonemize(line);
    const double frontEnd = bench::seconds(start);

    std::cout << "tokenizer:  " << characters << " characters, " << words << " words, " << ours << " s CPU ("
              << oursWall << " s wall), " << ourRate << " characters/s\n"
              << "mecab:      " << reference << " s CPU (" << referenceWall << " s wall), " << referenceRate
              << " characters/s\n"
              << "ratio:      " << ourRate / referenceRate << " (goal >= 1; wall time " << referenceWall / oursWall
              << ")\n"
              << "katakana:   10,000 in " << t10k << " s, 100,000 in " << t100k << " s, ratio " << t100k / t10k
              << " (goal <= 12)\n"
              << "front end:  " << static_cast<double>(characters) / frontEnd << " characters/s\n"
              << "dictionary: built in " << construction << " s, resident " << resident / 1024.0 << " MB\n";
    fs::remove_all(work);
    return 0;
}
