// Chatterbox text front end figures, one core.
//
// 1. table(named:) of a 50,276 x 768 F16 tensor (the Nano text embedding as half precision),
//    best of 5, against NumPy's frombuffer + astype(float32) on the same bytes, run by
//    /usr/bin/python3 (or $PYTHON) in the same run; prints both times and the ratio.
// 2. With OSTREL_GPT2_VOCAB (a vocab.json / encoder.json) and OSTREL_GPT2_MERGES (merges.txt /
//    vocab.bpe) set: ChatterboxNanoTokenizer::encode over /usr/share/common-licenses/GPL-3 in one
//    call, and over its distinct words one call each, in words per second.
#include <algorithm>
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

#include "Vocalith/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/chatterbox/SafetensorsFile.h"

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

void encodingBench() {
    const char* vocab = std::getenv("OSTREL_GPT2_VOCAB");
    const char* merges = std::getenv("OSTREL_GPT2_MERGES");
    if (!vocab || !merges) {
        std::printf("BPE encoding: skipped (set OSTREL_GPT2_VOCAB and OSTREL_GPT2_MERGES to GPT-2 tables)\n");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("chatterbox_text_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "added_tokens.json") << "{}";
    const vocalith::ChatterboxNanoTokenizer tokenizer(vocab, merges, dir / "added_tokens.json");
    const std::string text = readAll("/usr/share/common-licenses/GPL-3");
    const std::size_t words = wordCount(text);
    auto start = std::chrono::steady_clock::now();
    const auto ids = tokenizer.encode(text);
    const double whole = seconds(start);
    std::set<std::string> distinct;
    {
        std::istringstream in(text);
        for (std::string w; in >> w;) distinct.insert(" " + w);
    }
    start = std::chrono::steady_clock::now();
    std::size_t count = 0;
    for (const auto& w : distinct) count += tokenizer.encode(w).size();
    const double each = seconds(start);
    std::printf("BPE, GPL-3 in one call: %zu words, %zu ids, %.0f words/s\n", words, ids.size(), words / whole);
    std::printf("BPE, %zu distinct words one call each: %zu ids, %.0f words/s\n", distinct.size(), count,
                distinct.size() / each);
    fs::remove_all(dir);
}

}  // namespace

int main() {
    tableBench();
    encodingBench();
    return 0;
}
