// Run: build/bench/ctc/bench_ctc_decoding [frames]
//   CTC prefix beam search (beam 10, 8 token candidates per frame) with a word bigram model over
//   45,000 frames (an hour at 80 ms per frame) of a 1,025-token vocabulary, once by our decoder
//   and once by the NumPy reference (Vocalith/recognition/ctc/tests/ctc_decoding_reference.py, run by
//   /usr/bin/python3 or $PYTHON) on the same input; prints both times, whether the texts agree,
//   and the ratio. The frames are peaky like real CTC output: the audio says words of the
//   model, a piece for a frame or two with blanks between, and a fifth of the pieces have a
//   close rival token. One core.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/recognition/ctc/CtcDecoding.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

constexpr int width = 1025;  // 1,024 pieces and the blank
constexpr int blankId = width - 1;
constexpr int beamWidth = 10;
constexpr int tokenCandidates = 8;
constexpr float lmWeight = 0.5f;
constexpr float wordBonus = 1.0f;

std::string syllable(std::mt19937& random) {
    static const std::string consonants = "bdfgklmnprstvz", vowels = "aeiou";
    return std::string(1, consonants[random() % consonants.size()]) + vowels[random() % vowels.size()];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 45000;
    std::mt19937 random(11);

    // Pieces 0-255 start a word, 256-1023 continue one. The model's 3,000 words are a start
    // piece and up to two continuation pieces; the audio says a random sequence of them.
    CtcVocabulary vocabulary;
    for (int id = 0; id < blankId; ++id)
        vocabulary[id] = (id < 256 ? "\u2581" : "") + syllable(random) + std::to_string(id);
    std::vector<std::vector<int>> wordPieces;
    std::vector<std::string> words;
    while (words.size() < 3000) {
        std::vector<int> ids{static_cast<int>(random() % 256)};
        for (auto more = random() % 3; more > 0; --more) ids.push_back(256 + static_cast<int>(random() % 768));
        std::string text = vocabulary[ids[0]].substr(3);
        for (std::size_t k = 1; k < ids.size(); ++k) text += vocabulary[ids[k]];
        wordPieces.push_back(std::move(ids));
        words.push_back(std::move(text));
    }
    const fs::path dir = fs::temp_directory_path() / ("ctc-decoding-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream arpa(dir / "model.arpa");
        arpa << "\\data\\\nngram 1=" << words.size() << "\nngram 2=" << 4 * words.size() << "\n\n\\1-grams:\n";
        for (const auto& w : words) arpa << -2.0f - static_cast<float>(random() % 200) / 100.0f << '\t' << w << "\t-0.3\n";
        arpa << "\n\\2-grams:\n";
        for (std::size_t i = 0; i < 4 * words.size(); ++i)
            arpa << -0.5f - static_cast<float>(random() % 100) / 100.0f << '\t' << words[random() % words.size()] << ' '
                 << words[random() % words.size()] << '\n';
        arpa << "\n\\end\\\n";
        std::ofstream vocab(dir / "vocab.txt");
        for (int id = 0; id < blankId; ++id) vocab << id << ' ' << vocabulary[id] << '\n';
    }

    // One or two frames per piece, blanks between; a fifth of the pieces have a close rival.
    std::vector<int> spoken, rival;
    while (static_cast<int>(spoken.size()) < frames) {
        for (const int piece : wordPieces[random() % wordPieces.size()]) {
            const int other = random() % 5 == 0 ? static_cast<int>(random() % blankId) : -1;
            for (auto n = 1 + random() % 2; n > 0; --n) spoken.push_back(piece), rival.push_back(other);
            for (auto n = random() % 3; n > 0; --n) spoken.push_back(blankId), rival.push_back(-1);
        }
    }
    CtcLogProbs rows(static_cast<std::size_t>(frames), std::vector<float>(width));
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int t = 0; t < frames; ++t) {
        auto& row = rows[static_cast<std::size_t>(t)];
        float sum = 0;
        for (int v = 0; v < width; ++v) {
            row[v] = noise(random) - 4.0f + (v == spoken[static_cast<std::size_t>(t)] ? 12.0f : 0.0f) +
                     (v == rival[static_cast<std::size_t>(t)] ? 10.5f : 0.0f) + (v == blankId ? 2.0f : 0.0f);
            sum += std::exp(row[v]);
        }
        const float logSum = std::log(sum);
        for (auto& v : row) v -= logSum;
    }
    {
        std::ofstream matrix(dir / "matrix.f32", std::ios::binary);
        for (const auto& row : rows) matrix.write(reinterpret_cast<const char*>(row.data()), width * sizeof(float));
    }

    const auto lm = ARPALanguageModel::load(dir / "model.arpa");
    const auto start = std::chrono::steady_clock::now();
    const std::string ours = ctcBeamSearch(rows, vocabulary, &lm, beamWidth, lmWeight, wordBonus, blankId, tokenCandidates);
    const double oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const char* python = std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3";
    const std::string command = std::string(python) + " " + REFERENCE_SCRIPT + " beam " + (dir / "matrix.f32").string() +
                                " " + std::to_string(frames) + " " + std::to_string(width) + " " +
                                (dir / "vocab.txt").string() + " " + (dir / "model.arpa").string() + " " +
                                std::to_string(beamWidth) + " " + std::to_string(lmWeight) + " " +
                                std::to_string(wordBonus) + " " + std::to_string(blankId) + " " +
                                std::to_string(tokenCandidates) + " > " + (dir / "reference.txt").string();
    const int status = std::system(command.c_str());
    double referenceSeconds = 0;
    std::string reference;
    {
        std::ifstream in(dir / "reference.txt");
        in >> referenceSeconds;
        in.ignore(1);
        std::getline(in, reference);
    }
    fs::remove_all(dir);

    std::printf("%d frames x %d tokens, beam %d, %d candidates per frame, bigram model of %zu words\n", frames, width,
                beamWidth, tokenCandidates, words.size());
    std::printf("ours:            %.3f s (%.1f frames per ms)\n", oursSeconds, frames / oursSeconds / 1000.0);
    if (status != 0) {
        std::printf("NumPy reference: failed to run (%s)\n", command.c_str());
        return 1;
    }
    std::printf("NumPy reference: %.3f s\n", referenceSeconds);
    if (std::getenv("SHOW_TEXT")) std::printf("%s\n", ours.substr(0, 600).c_str());
    std::printf("same text: %s (%zu characters)\n", ours == reference ? "yes" : "NO", ours.size());
    std::printf("ratio reference / ours: %.1f\n", referenceSeconds / oursSeconds);
    return ours == reference ? 0 : 1;
}
