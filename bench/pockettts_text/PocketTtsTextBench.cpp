// PocketTTS text and constants figures, one thread each, against Python in the same run. The two
// sides take turns, round by round, on the cores this bench was given, and each row gives the
// median of the rounds.
//
// 1. chunkText over the long paragraphs (40 words or more) of the GPL-3, Apache-2.0 and MPL-2.0
//    texts, for budgets 50 and 511 and voice positions 0 and 300, in tokens per second (the
//    tokens of the paragraphs), against pockettts_text_reference.py's transcription of the chunker
//    on python3-sentencepiece with the same model (ten passes each). Goal: 2x.
// 2. A cold load(from:) of a pack with a 4,001-row table, and loadVoice of a 6- and a 24-layer
//    voice of 125 positions, against numpy.fromfile with the header read by json. Goal: 1x. Cold
//    on both sides: each round runs ours in a fresh process of this bench, then NumPy in its own.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../BenchTiming.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
namespace S = vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;

namespace {

constexpr int chunkRounds = 3;
constexpr int loadRounds = 5;

std::vector<std::string> longParagraphs() {
    std::vector<std::string> paragraphs;
    for (const auto& path : kit::corpusPaths()) {
        std::ifstream in(path);
        std::string paragraph;
        const auto flush = [&] {
            std::istringstream words(paragraph);
            int count = 0;
            for (std::string w; words >> w;) ++count;
            if (count >= 40) paragraphs.push_back(paragraph);
            paragraph.clear();
        };
        for (std::string line; std::getline(in, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) flush();
            else paragraph += (paragraph.empty() ? "" : " ") + line;
        }
        flush();
    }
    return paragraphs;
}

std::vector<double> pythonFigures(const std::string& arguments) {
    return bench::pythonFigures(POCKETTTS_TEXT_REFERENCE, arguments);
}

double loadAverage() {
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
}

void chunkingBench(const vocalith::SentencePieceTokenizer& tokenizer, const testsupport::TempDir& dir) {
    const auto paragraphs = longParagraphs();
    const auto file = dir / "paragraphs.txt";
    {
        std::ofstream out(file);
        for (const auto& p : paragraphs) out << p << '\n';
    }
    std::size_t tokens = 0;
    for (const auto& p : paragraphs) tokens += tokenizer.encode(p).size();
    // Ten passes over the paragraphs on each side, so that one pass's few milliseconds do not decide.
    constexpr int passes = 10;
    std::printf("chunkText: %zu paragraphs of 40 words or more, %zu tokens, %d passes a round, median of %d "
                "alternating rounds\n",
                paragraphs.size(), tokens, passes, chunkRounds);
    for (const int requested : {50, 511}) {
        for (const int position : {0, 300}) {
            const auto budget = S::tokenBudget(requested, position);
            const auto preferred = std::min<std::int64_t>(budget, 50);
            std::vector<double> ours, theirs;
            std::size_t chunks = 0;
            double theirChunks = 0;
            for (int round = 0; round < chunkRounds; ++round) {
                const auto start = bench::Clock::now();
                for (int pass = 0; pass < passes; ++pass) {
                    chunks = 0;
                    for (const auto& p : paragraphs)
                        chunks += S::chunkText(p, tokenizer, budget, preferred, position,
                                               vocalith::PocketTtsLanguage::english)
                                      .size();
                }
                ours.push_back(bench::seconds(start) / passes);
                const auto reference = pythonFigures("chunk " + kit::tokenizerModelPath().string() + " " +
                                                     std::to_string(budget) + " " + std::to_string(preferred) + " " +
                                                     std::to_string(position) + " " + file.string() + " " +
                                                     std::to_string(passes));
                theirs.push_back(reference[0] / passes);
                theirChunks = reference.size() > 1 ? reference[1] : 0.0;
            }
            const double mine = bench::spread(ours).median, python = bench::spread(theirs).median;
            std::printf("  budget %3lld, voice at %3d: %10.0f tokens/s (%zu chunks) | Python %10.0f tokens/s (%.0f chunks) | "
                        "%.1fx (goal 2x)\n",
                        static_cast<long long>(budget), position, tokens / mine, chunks, tokens / python, theirChunks,
                        python / mine);
        }
    }
}

// In a fresh process of this bench: the seconds of a cold load(from:) and of the two voices' loads.
int timeLoads(const fs::path& root) {
    auto start = bench::Clock::now();
    const auto bundle = vocalith::PocketTtsConstantsLoader::load(root);
    const double load = bench::seconds(start);
    start = bench::Clock::now();
    const auto six = vocalith::PocketTtsConstantsLoader::loadVoice("six", root);
    const double voice6 = bench::seconds(start);
    start = bench::Clock::now();
    const auto twentyFour = vocalith::PocketTtsConstantsLoader::loadVoice("twentyfour", root);
    const double voice24 = bench::seconds(start);
    if (bundle.textEmbedTable.size() != 4001u * 1024 || six.cacheSnapshot->layers.size() != 6 ||
        twentyFour.cacheSnapshot->layers.size() != 24) {
        std::cerr << "unexpected contents\n";
        return 1;
    }
    std::printf("loads %.9f %.9f %.9f\n", load, voice6, voice24);
    return 0;
}

void loadBench(const testsupport::TempDir& dir) {
    const auto root = dir / "english";
    kit::writeConstantsPack(root);
    const auto offsets = [](std::int64_t) { return std::int64_t{125}; };
    kit::writeVoice(root / "constants_bin" / "six.safetensors", 6, 125, offsets);
    kit::writeVoice(root / "constants_bin" / "twentyfour.safetensors", 24, 125, offsets);

    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> ours[3], theirs[3];
    for (int round = 0; round < loadRounds; ++round) {
        const auto run = testsupport::runProcess({self, "--loads", root.string()});
        const auto line = testsupport::lastOutputLine(run.output);
        double figures[3] = {0, 0, 0};
        if (run.exitCode != 0 || std::sscanf(line.c_str(), "loads %lf %lf %lf", &figures[0], &figures[1], &figures[2]) != 3) {
            std::cerr << "failed: " << self << " --loads\n" << run.output;
            std::exit(1);
        }
        const auto reference = pythonFigures("load " + root.string() + " six twentyfour");
        for (int i = 0; i < 3; ++i) {
            ours[i].push_back(figures[i]);
            theirs[i].push_back(reference[static_cast<std::size_t>(i)]);
        }
    }
    std::printf("Cold loads, each side in a fresh process, median of %d alternating rounds (load average %.2f)\n",
                loadRounds, loadAverage());
    const char* names[] = {"load(from:), 4,001 rows", "loadVoice, 6 layers x 125", "loadVoice, 24 layers x 125"};
    for (int i = 0; i < 3; ++i) {
        const double mine = bench::spread(ours[i]).median, numpy = bench::spread(theirs[i]).median;
        std::printf("  %-28s %8.2f ms | NumPy %8.2f ms | %.1fx (goal 1x)\n", names[i], mine * 1e3, numpy * 1e3,
                    numpy / mine);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--loads") == 0) return timeLoads(argv[2]);
    testsupport::TempDir dir("pockettts-bench");
    loadBench(dir);
    std::ifstream in(kit::tokenizerModelPath(), std::ios::binary);
    std::ostringstream model;
    model << in.rdbuf();
    const vocalith::SentencePieceTokenizer tokenizer(model.str());
    chunkingBench(tokenizer, dir);
    std::printf("load average %.2f\n", loadAverage());
    return 0;
}
