// MandarinG2P::phonemize (no polyphone model) against jieba.lcut (python3-jieba) once jieba's
// dictionary has loaded, on the same 100 KB of news-like text built from the phrase table, one
// thread each, characters per second and their ratio (goal: 3 times jieba's rate); the tables'
// load times and the resident memory they add are printed too.
//
// Run: build/bench/g2p_mandarin/bench_g2p_mandarin_Phonemize [tables folder] [jieba folder]
// The folders hold "pinyin_single.bin" and "pinyin_phrases.bin", and the three "jieba_hmm_*.bin",
// made by the g2p tests' build (targets vocalith_g2p_mandarin_tables and vocalith_g2p_mandarin_jieba).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "bench/BenchTiming.h"
#include "bench/g2p_mandarin/MandarinBench.h"

namespace {

#ifndef MANDARIN_TABLES_DIR
#define MANDARIN_TABLES_DIR "build/Vocalith/synthesis/g2p/mandarin-tables"
#endif
#ifndef MANDARIN_JIEBA_DIR
#define MANDARIN_JIEBA_DIR "build/Vocalith/synthesis/g2p/mandarin-jieba"
#endif

// About `bytes` of text: phrases of the table in a fixed random order, with commas, full stops,
// now and then a number, sentences of 8 to 20 phrases.
std::string newsLikeText(const vocalith::MandarinPinyinDict& dict, std::size_t bytes) {
    std::vector<std::string_view> keys;
    for (const auto& [key, readings] : dict.phrases()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    std::mt19937 random(130);
    const std::vector<std::string> numbers{"2024年", "3月15日", "百分之", "12:30", "1,000元", "50%", "3.5"};
    std::string text;
    while (text.size() < bytes) {
        const int phrases = 8 + static_cast<int>(random() % 13);
        for (int p = 0; p < phrases; ++p) {
            text += keys[random() % keys.size()];
            if (random() % 12 == 0) text += numbers[random() % numbers.size()];
            if (p + 1 < phrases && random() % 5 == 0) text += "，";
        }
        text += "。";
    }
    return text;
}

// Characters per second of jieba.lcut over the text's sentences, its dictionary loaded first.
double jiebaRate(const std::filesystem::path& file) {
    const std::string script =
        "import sys, time, logging, jieba\n"
        "jieba.setLogLevel(logging.WARNING)\n"
        "jieba.initialize()\n"
        "texts = [l for l in open(sys.argv[1], encoding='utf-8').read().split('\\n') if l]\n"
        "chars = 0\n"
        "start = time.perf_counter()\n"
        "while time.perf_counter() - start < 2.0:\n"
        "    for t in texts:\n"
        "        jieba.lcut(t)\n"
        "    chars += sum(len(t) for t in texts)\n"
        "print(chars / (time.perf_counter() - start))\n";
    return bench::mandarin::pythonRate(script, file);
}

}  // namespace

int main(int argc, char** argv) {
    // The tables hold a few readings the model's alphabet lacks ("yo"): their warnings are not timed.
    vocalith::AppLogger::setMinimumLevel(vocalith::AppLogger::Level::error);
    const std::filesystem::path tables = argc > 1 ? argv[1] : MANDARIN_TABLES_DIR;
    const std::filesystem::path jiebaFolder = argc > 2 ? argv[2] : MANDARIN_JIEBA_DIR;

    const long before = bench::mandarin::residentKilobytes();
    const auto dictStart = bench::Clock::now();
    vocalith::MandarinPinyinDict dict =
        vocalith::MandarinPinyinDict::load(tables / "pinyin_single.bin", tables / "pinyin_phrases.bin");
    const double dictSeconds = bench::seconds(dictStart);
    const long afterDict = bench::mandarin::residentKilobytes();
    const auto jiebaStart = bench::Clock::now();
    vocalith::MandarinJiebaHmm hmm(vocalith::MandarinJiebaHmmTables::load(jiebaFolder));
    const double jiebaSeconds = bench::seconds(jiebaStart);
    const long afterJieba = bench::mandarin::residentKilobytes();
    const auto indexStart = bench::Clock::now();
    const vocalith::MandarinG2P g2p(dict, std::move(hmm), nullptr);
    const double indexSeconds = bench::seconds(indexStart);
    const long afterIndex = bench::mandarin::residentKilobytes();

    // One sentence per line for jieba; the same sentences, one call each, for the pipeline.
    const std::string text = newsLikeText(dict, 100 * 1024);
    std::vector<std::string> sentences;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("。", at);
        const auto stop = end == std::string::npos ? text.size() : end + std::string("。").size();
        sentences.push_back(text.substr(at, stop - at));
        at = stop;
    }
    std::size_t characters = 0;
    for (const auto& s : sentences) characters += vocalith::mandarin::characterCount(s);
    const auto file = std::filesystem::temp_directory_path() / "bench_g2p_mandarin_phonemize.txt";
    {
        std::ofstream out(file);
        for (const auto& s : sentences) out << s << "\n";
    }
    const double referenceRate = jiebaRate(file);
    std::filesystem::remove(file);
    if (referenceRate <= 0) {
        std::fprintf(stderr, "jieba.lcut did not run (python3-jieba missing?)\n");
        return 1;
    }

    std::size_t done = 0, symbols = 0;
    const auto start = bench::Clock::now();
    do {
        for (const auto& s : sentences) symbols += g2p.phonemize(s).size();
        done += characters;
    } while (bench::seconds(start) < 2.0);
    const double rate = static_cast<double>(done) / bench::seconds(start);

    std::printf("text: %zu bytes, %zu characters, %zu sentences\n", text.size(), characters, sentences.size());
    std::printf("pinyin tables: %zu phrases, %zu characters, loaded in %.1f ms, +%ld kB resident\n",
                dict.phrases().size(), dict.singles().size(), dictSeconds * 1e3, afterDict - before);
    std::printf("jieba tables: loaded in %.1f ms, +%ld kB resident\n", jiebaSeconds * 1e3, afterJieba - afterDict);
    std::printf("pipeline (phrase index): made in %.1f ms, +%ld kB resident\n", indexSeconds * 1e3,
                afterIndex - afterJieba);
    std::printf("jieba.lcut:            %12.0f chars/s\n", referenceRate);
    std::printf("MandarinG2P.phonemize: %12.0f chars/s  %6.1fx (goal 3x)\n", rate, rate / referenceRate);
    return rate / referenceRate >= 3.0 ? 0 : 1;
}
