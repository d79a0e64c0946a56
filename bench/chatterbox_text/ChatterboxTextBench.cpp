// Chatterbox text front end figures, one core.
//
// 1. table(named:) of a 50,276 x 768 F16 tensor (the Nano text embedding as half precision),
//    best of 5, against NumPy's frombuffer + astype(float32) on the same bytes, run by
//    /usr/bin/python3 (or $PYTHON) in the same run; prints both times and the ratio.
// 2. On the real GPT-2 tables (the test kit's Gpt2BpeTables, made in the model cache):
//    ChatterboxNanoTokenizer::encode over /usr/share/common-licenses/GPL-3 in one call, and over
//    10,000 distinct words of the CMU dictionary one call each, in words per second, against the
//    tables' own package encoder under Node.js on the same inputs in the same run.
// 3. One word of 32,000 random letters: encode in one call (goal: under a second), and the merge of
//    its symbols against the plain round-by-round merge loop on the same symbols and ranks.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"
#include "Vocalith/testkit/synthesis/chatterbox/Gpt2BpeTables.h"

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void tableBench() {
    constexpr std::int64_t rows = 50276, cols = 768;
    const fs::path dir = fs::temp_directory_path() / ("chatterbox_text_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "tables.safetensors";
    {
        const std::string header = R"({"text_emb":{"dtype":"F16","shape":[50276,768],"data_offsets":[0,)" +
                                   std::to_string(rows * cols * 2) + "]}}";
        std::ofstream out(path, std::ios::binary);
        const std::uint64_t n = header.size();
        for (int i = 0; i < 8; ++i) out.put(static_cast<char>((n >> (8 * i)) & 0xFF));
        out << header;
        std::mt19937 random(7);
        std::vector<std::uint16_t> halves(static_cast<std::size_t>(rows * cols));
        // Finite halves of both signs (exponent below the all-ones pattern).
        for (auto& h : halves) h = static_cast<std::uint16_t>(random() & 0xBBFF);
        out.write(reinterpret_cast<const char*>(halves.data()), static_cast<std::streamsize>(halves.size() * 2));
    }
    const vocalith::SafetensorsFile file(path);
    double best = 1e9;
    double checksum = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto table = file.table("text_emb");
        best = std::min(best, seconds(start));
        checksum += table.values[12345];
    }
    const char* python = std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3";
    const std::string script =
        "import numpy, struct, sys, time\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "n = struct.unpack('<Q', data[:8])[0]\n"
        "best = 1e9\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter()\n"
        "    a = numpy.frombuffer(data, dtype=numpy.float16, offset=8 + n).astype(numpy.float32)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    const fs::path scriptPath = dir / "reference.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "OPENBLAS_NUM_THREADS=1 " + std::string(python) + " " + scriptPath.string() + " " +
                                path.string() + " > " + (dir / "reference.txt").string();
    const int status = std::system(command.c_str());
    const double reference = status == 0 ? std::atof(readAll(dir / "reference.txt").c_str()) : 0.0;
    std::printf("table(named:) 50276 x 768 F16: ours %.1f ms, NumPy %.1f ms, ratio NumPy / ours %.2f (goal >= 2) [%g]\n",
                best * 1e3, reference * 1e3, reference / best, checksum);
    fs::remove_all(dir);
}

std::size_t wordCount(const std::string& text) {
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string w; in >> w;) ++n;
    return n;
}

// Up to `count` distinct words of letters from the CMU dictionary, spread over its whole length,
// each with the space a word inside a sentence has before it.
std::vector<std::string> dictionaryWords(std::size_t count) {
    std::ifstream in("/usr/share/festival/dicts/cmu/cmudict-0.4.out");
    std::set<std::string> seen;
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) {
        // Entries read ("word" nil (...)).
        if (line.size() < 3 || line[0] != '(' || line[1] != '"') continue;
        const auto close = line.find('"', 2);
        if (close == std::string::npos) continue;
        const std::string word = line.substr(2, close - 2);
        if (word.empty() || !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); }))
            continue;
        if (seen.insert(word).second) all.push_back(" " + word);
    }
    std::vector<std::string> words;
    const std::size_t step = std::max<std::size_t>(1, all.size() / count);
    for (std::size_t i = 0; i < all.size() && words.size() < count; i += step) words.push_back(all[i]);
    return words;
}

void encodingBench() {
    const auto tables = vocalith::testkit::Gpt2BpeTables::make();
    const fs::path dir = fs::temp_directory_path() / ("chatterbox_text_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "added_tokens.json") << "{}";
    const vocalith::ChatterboxNanoTokenizer tokenizer(tables.encoderJson(), tables.vocabBpe(), dir / "added_tokens.json");
    const fs::path textPath = "/usr/share/common-licenses/GPL-3";
    const std::string text = readAll(textPath);
    const std::size_t words = wordCount(text);
    const auto dictionary = dictionaryWords(10000);
    {
        std::ofstream out(dir / "words.txt");
        for (const auto& w : dictionary) out << w << "\n";
    }

    tokenizer.encode("A warm-up sentence brings the caches up to speed.");
    auto start = std::chrono::steady_clock::now();
    const auto ids = tokenizer.encode(text);
    const double whole = seconds(start);
    start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    for (const auto& w : dictionary) count += tokenizer.encode(w).size();
    const double each = seconds(start);

    const std::string command = "node " + tables.referenceScript().string() + " " + tables.package().string() +
                                " bench " + textPath.string() + " " + (dir / "words.txt").string() + " > " +
                                (dir / "reference.txt").string();
    double referenceWhole = 0, referenceEach = 0;
    std::size_t referenceIds = 0, referenceCount = 0;
    if (std::system(command.c_str()) == 0) {
        std::istringstream said(readAll(dir / "reference.txt"));
        std::string label, idsLabel;
        said >> label >> referenceWhole >> idsLabel >> referenceIds >> label >> referenceEach >> idsLabel >> referenceCount;
    }
    std::printf("BPE, GPL-3 in one call (%zu words): ours %.0f words/s (%zu ids), Node.js %.0f words/s (%zu ids), "
                "ratio %.2f (goal >= 1)\n",
                words, words / whole, ids.size(), words / referenceWhole, referenceIds, referenceWhole / whole);
    std::printf("BPE, %zu distinct dictionary words one call each: ours %.0f words/s (%zu ids), Node.js %.0f words/s "
                "(%zu ids), ratio %.2f (goal >= 2)\n",
                dictionary.size(), dictionary.size() / each, count, dictionary.size() / referenceEach, referenceCount,
                referenceEach / each);
    fs::remove_all(dir);
}

// The round-by-round merge: each round scans every pair for the lowest rank. Quadratic in the
// length of a piece; kept here as the yardstick for the long word.
std::vector<std::string> plainMerge(std::vector<std::string> symbols, const vocalith::BpeMergeRanks& ranks) {
    std::string key;
    while (symbols.size() >= 2) {
        std::size_t best = 0;
        std::int64_t bestRank = 0;
        bool found = false;
        for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
            key.assign(symbols[i]).append(1, ' ').append(symbols[i + 1]);
            const auto rank = ranks.find(key);
            if (rank != ranks.end() && (!found || rank->second < bestRank)) {
                best = i;
                bestRank = rank->second;
                found = true;
            }
        }
        if (!found) break;
        symbols[best] += symbols[best + 1];
        symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return symbols;
}

void longWordBench() {
    const auto tables = vocalith::testkit::Gpt2BpeTables::make();
    const fs::path dir = fs::temp_directory_path() / ("chatterbox_text_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "added_tokens.json") << "{}";
    const vocalith::ChatterboxNanoTokenizer tokenizer(tables.encoderJson(), tables.vocabBpe(), dir / "added_tokens.json");
    const auto ranks = vocalith::ChatterboxNanoTokenizer::parseMerges(readAll(tables.vocabBpe()));
    std::mt19937 random(11);
    std::string word(32000, 'a');
    for (char& c : word) c = static_cast<char>('a' + random() % 26);
    auto start = std::chrono::steady_clock::now();
    const auto ids = tokenizer.encode(word);
    const double encode = seconds(start);
    const auto symbols = vocalith::byteLevelSymbols(word, vocalith::bytesToUnicode());
    start = std::chrono::steady_clock::now();
    const auto ours = vocalith::bpeMerge(symbols, ranks);
    const double merge = seconds(start);
    start = std::chrono::steady_clock::now();
    const auto plain = plainMerge(symbols, ranks);
    const double reference = seconds(start);
    std::printf("BPE, one 32,000-letter word: encode %.3f s (%zu ids; goal < 1 s); merge ours %.3f s, round-by-round "
                "%.3f s, ratio %.1f, same pieces: %s\n",
                encode, ids.size(), merge, reference, reference / merge, ours == plain ? "yes" : "NO");
    fs::remove_all(dir);
}

}  // namespace

int main() {
    tableBench();
    encodingBench();
    longWordBench();
    return 0;
}
