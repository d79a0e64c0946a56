// PocketTTS text and constants figures, one thread each, against Python in the same run.
//
// 1. chunkText over the long paragraphs (40 words or more) of the GPL-3, Apache-2.0 and MPL-2.0
//    texts, for budgets 50 and 511 and voice positions 0 and 300, in tokens per second (the
//    tokens of the paragraphs), against pockettts_text_reference.py's transcription of the chunker
//    on python3-sentencepiece with the same model (ten passes each). Goal: 2x.
// 2. A cold load(from:) of a pack with a 4,001-row table, and loadVoice of a 6- and a 24-layer
//    voice of 125 positions, against numpy.fromfile with the header read by json. Goal: 1x.
#include <cstdio>
#include <cstdlib>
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
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
namespace S = vocalith::PocketTtsSynthesizer;
namespace kit = vocalith::testkit::pockettts;

namespace {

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
    std::printf("chunkText: %zu paragraphs of 40 words or more, %zu tokens, %d passes\n", paragraphs.size(), tokens, passes);
    for (const int requested : {50, 511}) {
        for (const int position : {0, 300}) {
            const auto budget = S::tokenBudget(requested, position);
            const auto preferred = std::min<std::int64_t>(budget, 50);
            const auto start = bench::Clock::now();
            std::size_t chunks = 0;
            for (int pass = 0; pass < passes; ++pass) {
                chunks = 0;
                for (const auto& p : paragraphs)
                    chunks += S::chunkText(p, tokenizer, budget, preferred, position, vocalith::PocketTtsLanguage::english)
                                  .size();
            }
            const double ours = bench::seconds(start) / passes;
            const auto reference = pythonFigures("chunk " + kit::tokenizerModelPath().string() + " " +
                                                 std::to_string(budget) + " " + std::to_string(preferred) + " " +
                                                 std::to_string(position) + " " + file.string() + " " +
                                                 std::to_string(passes));
            std::printf("  budget %3lld, voice at %3d: %10.0f tokens/s (%zu chunks) | Python %10.0f tokens/s (%.0f chunks) | "
                        "%.1fx (goal 2x)\n",
                        static_cast<long long>(budget), position, tokens / ours, chunks, tokens * passes / reference[0],
                        reference.size() > 1 ? reference[1] : 0.0, reference[0] / passes / ours);
        }
    }
}

void loadBench(const testsupport::TempDir& dir) {
    const auto root = dir / "english";
    kit::writeConstantsPack(root);
    const auto offsets = [](std::int64_t) { return std::int64_t{125}; };
    kit::writeVoice(root / "constants_bin" / "six.safetensors", 6, 125, offsets);
    kit::writeVoice(root / "constants_bin" / "twentyfour.safetensors", 24, 125, offsets);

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
        std::exit(1);
    }
    const auto reference = pythonFigures("load " + root.string() + " six twentyfour");
    const char* names[] = {"load(from:), 4,001 rows", "loadVoice, 6 layers x 125", "loadVoice, 24 layers x 125"};
    const double ours[] = {load, voice6, voice24};
    for (int i = 0; i < 3; ++i)
        std::printf("%-28s %8.2f ms | NumPy %8.2f ms | %.1fx (goal 1x)\n", names[i], ours[i] * 1e3,
                    reference[static_cast<std::size_t>(i)] * 1e3, reference[static_cast<std::size_t>(i)] / ours[i]);
}

}  // namespace

int main() {
    testsupport::TempDir dir("pockettts-bench");
    // Loads first, while nothing of the files is warm in this process.
    loadBench(dir);
    std::ifstream in(kit::tokenizerModelPath(), std::ios::binary);
    std::ostringstream model;
    model << in.rdbuf();
    const vocalith::SentencePieceTokenizer tokenizer(model.str());
    chunkingBench(tokenizer, dir);
    return 0;
}
