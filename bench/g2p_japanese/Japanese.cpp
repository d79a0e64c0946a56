// The Japanese front end on IPAdic rebuilt from Debian's seeds, one thread each, in one run:
// - the tokenizer against `mecab -Owakati` on the same dictionary and the same 650,000 characters
//   of text generated from the dictionary's surface forms: characters per second and the ratio
//   (goal: at least 1);
// - unknown katakana runs of 10,000 and 100,000 characters: the time ratio (goal: at most 12,
//   linear time);
// - the whole front end in characters per second, and the dictionary's construction time and
//   resident memory (printed).
// The tokenizer and mecab are each timed as the fastest of three runs.
// Usage: bench_g2p_japanese [folder of the rebuilt dictionary, with surfaces.txt]
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/g2p/japanese/JapaneseMecabDictionary.h"
#include "Vocalith/g2p/japanese/JapaneseTokenizer.h"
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

    // The text's timings are the fastest of three runs: the machine may be shared.
    const auto fastest = [](auto&& run) {
        double best = 0;
        for (int k = 0; k < 3; ++k) {
            const auto from = bench::Clock::now();
            run();
            const double t = bench::seconds(from);
            if (k == 0 || t < best) best = t;
        }
        return best;
    };
    std::size_t words = 0;
    const double ours = fastest([&] {
        words = 0;
        for (const auto& line : lines) words += tokenizer.tokenize(line).size();
    });
    const std::string command = "mecab -Owakati -d '" + folder.string() + "' '" + (work / "input.txt").string() +
                                "' > /dev/null";
    const double reference = fastest([&] { (void)bench::timedCommand(command); });
    const double ourRate = static_cast<double>(characters) / ours;
    const double referenceRate = static_cast<double>(characters) / reference;

    std::mt19937 kana(7);
    const std::string run10k = randomKatakana(10000, kana), run100k = randomKatakana(100000, kana);
    // One run each, both on memory the process has not used yet: a repeated short run reuses
    // what the allocator keeps, a long one maps fresh memory every time, which would compare
    // the allocator rather than the tokenizer.
    auto from = bench::Clock::now();
    (void)tokenizer.tokenize(run10k);
    const double t10k = bench::seconds(from);
    from = bench::Clock::now();
    (void)tokenizer.tokenize(run100k);
    const double t100k = bench::seconds(from);

    vocalith::JapaneseG2P g2p(dictionary, "");
    start = bench::Clock::now();
    for (const auto& line : lines) (void)g2p.phonemize(line);
    const double frontEnd = bench::seconds(start);

    std::cout << "tokenizer:  " << characters << " characters, " << words << " words, " << ours << " s, "
              << ourRate << " characters/s\n"
              << "mecab:      " << reference << " s, " << referenceRate << " characters/s\n"
              << "ratio:      " << ourRate / referenceRate << " (goal >= 1)\n"
              << "katakana:   10,000 in " << t10k << " s, 100,000 in " << t100k << " s, ratio " << t100k / t10k
              << " (goal <= 12)\n"
              << "front end:  " << static_cast<double>(characters) / frontEnd << " characters/s\n"
              << "dictionary: built in " << construction << " s, resident " << resident / 1024.0 << " MB\n";
    fs::remove_all(work);
    return 0;
}
