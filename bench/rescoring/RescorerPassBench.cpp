// Run: build/bench/rescoring/bench_rescorer_passes [words]
//   The vocabulary rescorer's entry point over an hour-long transcript (9,000 words, 150 per
//   minute) with 500 made-up terms (a tenth of them two words), once with the term-centric pass
//   (the default) and once with the word-centric pass over the BK-tree; prints the time of each
//   and the replacements made. Every twentieth word is a misheard term while the CTC frames (one
//   letter token every other 40 ms frame) say the term. One core.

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

#include "BenchWords.h"
#include "Vocalith/recognition/rescoring/VocabularyRescorer.h"
#include "Vocalith/testkit/recognition/ctc/CtcStandIns.h"

using namespace vocalith;
using vocalith::bench::madeUpWord;
using vocalith::bench::mishear;
namespace fs = std::filesystem;

namespace {

constexpr int termCount = 500;
constexpr double frameDuration = 0.04;
constexpr int width = 54;  // "▁", a-z, "▁a"-"▁z", blank
constexpr int blankId = 53;

}  // namespace

int main(int argc, char** argv) {
    const int wordCount = argc > 1 ? std::atoi(argv[1]) : 9000;
    std::mt19937 random(5);

    std::vector<std::string> pieces{"\u2581"}, merges;
    for (char c = 'a'; c <= 'z'; ++c) pieces.push_back(std::string(1, c));
    for (char c = 'a'; c <= 'z'; ++c) pieces.push_back("\u2581" + std::string(1, c)), merges.push_back("\u2581 " + std::string(1, c));
    const fs::path dir = fs::temp_directory_path() / ("rescorer-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "tokenizer.json") << testkit::bpeTokenizerJson(pieces, merges);
    const auto tokenizer = CtcTokenizer::load(dir);

    std::vector<CustomVocabularyTerm> terms;
    for (int i = 0; i < termCount; ++i) {
        std::string text = madeUpWord(random, 5, 10);
        if (i % 10 == 0) text += " " + madeUpWord(random, 4, 7);
        terms.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, tokenizer->encode(text), std::nullopt);
    }
    std::vector<std::string> filler;
    for (int i = 0; i < 300; ++i) filler.push_back(madeUpWord(random, 2, 7));

    // Each word: what was heard and what was said, its letters on every other frame.
    std::string transcript;
    std::vector<TokenTiming> tokens;
    CtcLogProbs frames;
    const auto frame = [&](int token) {
        std::vector<float> row(width, std::log(0.1f / (width - 1)));
        row[static_cast<std::size_t>(token)] = std::log(0.9f);
        frames.push_back(std::move(row));
    };
    for (int i = 0; i < wordCount; ++i) {
        std::string said = filler[random() % filler.size()], heard = said;
        if (i % 20 == 0) {
            said = terms[random() % terms.size()].text;
            heard = mishear(random, said);
        }
        const double start = static_cast<double>(frames.size()) * frameDuration;
        frame(blankId);
        for (const int id : tokenizer->encode(said)) frame(id), frame(blankId);
        const double end = static_cast<double>(frames.size()) * frameDuration;
        std::vector<std::string> heardWords;
        for (std::size_t from = 0, space; from <= heard.size(); from = space + 1) {
            space = heard.find(' ', from);
            if (space == std::string::npos) space = heard.size();
            if (space > from) heardWords.push_back(heard.substr(from, space - from));
        }
        for (std::size_t k = 0; k < heardWords.size(); ++k) {
            const double a = start + (end - start) * static_cast<double>(k) / static_cast<double>(heardWords.size());
            const double b = start + (end - start) * static_cast<double>(k + 1) / static_cast<double>(heardWords.size());
            tokens.push_back({" " + heardWords[k], 0, a, b, 1.0f});
            transcript += (transcript.empty() ? "" : " ") + heardWords[k];
        }
    }

    CustomVocabularyContext vocabulary;
    vocabulary.terms = terms;
    auto rescorer = VocabularyRescorer::create(CtcKeywordSpotter(CtcModels{}, blankId), vocabulary,
                                               VocabularyRescorer::Config::defaults(), dir);
    fs::remove_all(dir);
    const auto similarity = ContextBiasingConstants::rescorerConfig(termCount).minSimilarity;
    const auto timed = [&](const char* name) {
        const auto start = std::chrono::steady_clock::now();
        const auto out = rescorer.ctcTokenRescore(transcript, tokens, frames, frameDuration, 4.5f, 0.5, similarity);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-28s %.3f s, %zu replacements\n", name, seconds, out.replacements.size());
    };
    std::printf("%zu words, %zu frames (%.0f min of audio), %d terms\n", tokens.size(), frames.size(),
                static_cast<double>(frames.size()) * frameDuration / 60, termCount);
    timed("term-centric (default):");
    rescorer.useBKTree = true;
    rescorer.bkTree = BKTree(terms);
    timed("word-centric with BK-tree:");
    return 0;
}
