// PocketTTS text and constants figures, one thread each, against Python in the same run. The two
// sides take turns, round by round, on the cores this bench was given, and each row gives the
// median of the rounds.
//
// 1. chunkText over the long paragraphs (40 words or more) of the GPL-3, Apache-2.0 and MPL-2.0
//    texts, for budgets 50 and 511 and voice positions 0 and 300, in tokens per second (the
//    tokens of the paragraphs), against pockettts_text_reference.py's transcription of the chunker
//    on python3-sentencepiece with the same model (ten passes each). Goal: 2x.
// 2. A cold load(from:) of a pack with a 4,001-row table, and loadVoice of a 6- and a 24-layer
//    voice of 125 positions. Ours keeps views of the files' mappings; so does the reference:
//    numpy.memmap views of the table and of each voice tensor, after the same header read by json
//    (the small constants by numpy.fromfile). Then each of the three again with one read of every
//    value viewed (a sum), the cost the first synthesis step adds on both sides. Goal: 1x. Cold on
//    both sides: each round runs ours in a fresh process of this bench, then NumPy in its own.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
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

// Every value once, in eight lanes as NumPy's reduction reads them; the sum keeps the reads.
float readEveryValue(std::span<const float> values) {
    float lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= values.size(); i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] += values[i + static_cast<std::size_t>(k)];
    for (; i < values.size(); ++i) lanes[0] += values[i];
    float sum = 0;
    for (float lane : lanes) sum += lane;
    return sum;
}

float readEveryValue(const vocalith::PocketTtsVoiceData& voice) {
    float sum = 0;
    for (const auto& layer : voice.cacheSnapshot->layers) sum += readEveryValue(layer.cache.span());
    return sum;
}

// In a fresh process of this bench: the seconds of a cold load(from:) and of the two voices' loads,
// then of each followed by one read of every value it viewed.
int timeLoads(const fs::path& root) {
    double loads[3], touched[3];
    float sum = 0;
    auto start = bench::Clock::now();
    const auto bundle = vocalith::PocketTtsConstantsLoader::load(root);
    loads[0] = bench::seconds(start);
    sum += readEveryValue(bundle.textEmbedTable.span());
    touched[0] = bench::seconds(start);
    start = bench::Clock::now();
    const auto six = vocalith::PocketTtsConstantsLoader::loadVoice("six", root);
    loads[1] = bench::seconds(start);
    sum += readEveryValue(six);
    touched[1] = bench::seconds(start);
    start = bench::Clock::now();
    const auto twentyFour = vocalith::PocketTtsConstantsLoader::loadVoice("twentyfour", root);
    loads[2] = bench::seconds(start);
    sum += readEveryValue(twentyFour);
    touched[2] = bench::seconds(start);
    if (bundle.textEmbedTable.size() != 4001u * 1024 || six.cacheSnapshot->layers.size() != 6 ||
        twentyFour.cacheSnapshot->layers.size() != 24 || !std::isfinite(sum)) {
        std::cerr << "unexpected contents\n";
        return 1;
    }
    std::printf("loads %.9f %.9f %.9f %.9f %.9f %.9f\n", loads[0], loads[1], loads[2], touched[0], touched[1],
                touched[2]);
    return 0;
}

void loadBench(const testsupport::TempDir& dir) {
    const auto root = dir / "english";
    kit::writeConstantsPack(root);
    const auto offsets = [](std::int64_t) { return std::int64_t{125}; };
    kit::writeVoice(root / "constants_bin" / "six.safetensors", 6, 125, offsets);
    kit::writeVoice(root / "constants_bin" / "twentyfour.safetensors", 24, 125, offsets);

    const std::string self = fs::canonical("/proc/self/exe").string();
    constexpr int rows = 6;
    std::vector<double> ours[rows], theirs[rows];
    for (int round = 0; round < loadRounds; ++round) {
        const auto run = testsupport::runProcess({self, "--loads", root.string()});
        const auto line = testsupport::lastOutputLine(run.output);
        double figures[rows] = {};
        if (run.exitCode != 0 || std::sscanf(line.c_str(), "loads %lf %lf %lf %lf %lf %lf", &figures[0], &figures[1],
                                             &figures[2], &figures[3], &figures[4], &figures[5]) != rows) {
            std::cerr << "failed: " << self << " --loads\n" << run.output;
            std::exit(1);
        }
        const auto reference = pythonFigures("load " + root.string() + " six twentyfour");
        if (reference.size() != rows) {
            std::cerr << "the reference printed " << reference.size() << " figures, not " << rows << "\n";
            std::exit(1);
        }
        for (int i = 0; i < rows; ++i) {
            ours[i].push_back(figures[i]);
            theirs[i].push_back(reference[static_cast<std::size_t>(i)]);
        }
    }
    std::printf("Cold loads, each side in a fresh process, views of the files' mappings on both, median of %d "
                "alternating rounds (load average %.2f)\n",
                loadRounds, loadAverage());
    const char* names[rows] = {"load(from:), 4,001 rows", "loadVoice, 6 layers x 125", "loadVoice, 24 layers x 125",
                               "  and every value read once", "  and every value read once",
                               "  and every value read once"};
    for (int i : {0, 3, 1, 4, 2, 5}) {
        const double mine = bench::spread(ours[i]).median, numpy = bench::spread(theirs[i]).median;
        std::printf("  %-28s %8.2f ms | NumPy %8.2f ms | %.1fx (goal 1x)\n", names[i], mine * 1e3, numpy * 1e3,
                    numpy / mine);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--loads") == 0) return timeLoads(argv[2]);
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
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
