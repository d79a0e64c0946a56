// Kokoro's array helpers against NumPy on the same million floats, one thread each, and the
// vocabulary's encoding of 510-scalar phoneme strings.
//   floatValues of a dense half array     vs  h.astype(np.float32)
//   floatValues of a dense float array    vs  a.astype(np.float32)   (a copy on both sides)
//   convertToFloat16MultiArray (float)    vs  a.astype(np.float16)
// Each time is the best of several runs; the goal is a ratio of at least 1. NumPy's halves are also
// compared with ours bit for bit.
// Run: build/bench/g2p_latin/bench_g2p_KokoroArrays [work folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/KokoroAneMultiArray.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::ml::Float16;

namespace {

// Both sides work on this count: floats.bin holds 4,000,000 bytes and halves.bin 2,000,000.
constexpr std::int64_t elements = 1'000'000;
// The Python script has its own range(30), so changing this number alone would give the two sides
// unequal chances at a good run.
constexpr int repeats = 30;

// Keeps the minimum, since other load on the machine can only lengthen a run. What f creates and
// drops is freed inside the timed span, as in the script's best().
template <class F>
double bestSeconds(F&& f) {
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Writes its halves before timing anything and prints its three times last, in the order main
// scans them.
constexpr const char* numpyScript = R"(
import sys, time
import numpy as np
a = np.fromfile(sys.argv[1], dtype=np.float32)
h = a.astype(np.float16)
h.tofile(sys.argv[2])
def best(f):
    t = 1e9
    for _ in range(30):
        s = time.perf_counter(); f(); t = min(t, time.perf_counter() - s)
    return t
print(best(lambda: h.astype(np.float32)), best(lambda: a.astype(np.float32)), best(lambda: a.astype(np.float16)))
)";

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "ostrel-bench-kokoro-arrays";
    fs::create_directories(work);

    std::mt19937 rng(84);
    // With a deviation of 3 the values stay far below the half format's limit of 65,504, while
    // about 16 in a million fall under 2^-14 and become subnormal halves.
    std::normal_distribution<float> normal(0.0f, 3.0f);
    std::vector<float> values(elements);
    for (float& v : values) v = normal(rng);
    {
        // The block closes the stream, so the floats are flushed to disk before Python opens them.
        std::ofstream out(work / "floats.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    }
    // The unnamed stream is destroyed at the end of this statement, which completes the script
    // before popen starts it.
    std::ofstream(work / "numpy_astype.py") << numpyScript;
    const std::string command = "/usr/bin/python3 " + (work / "numpy_astype.py").string() + " " +
                                (work / "floats.bin").string() + " " + (work / "halves.bin").string();
    FILE* pipe = popen(command.c_str(), "r");
    double npHalfToFloat = 0, npFloatCopy = 0, npFloatToHalf = 0;
    // fscanf blocks until the script has printed, so NumPy's runs are over before ours begin and
    // the two never compete for a core.
    if (pipe == nullptr || std::fscanf(pipe, "%lf %lf %lf", &npHalfToFloat, &npFloatCopy, &npFloatToHalf) != 3) {
        std::cerr << "NumPy did not answer: " << command << "\n";
        return 1;
    }
    pclose(pipe);

    auto floats = vocalith::makeFloat32MultiArray({1, elements}, values);
    auto halves = vocalith::convertToFloat16MultiArray({1, elements}, *floats);
    std::vector<Float16> numpyHalves(elements);
    std::ifstream(work / "halves.bin", std::ios::binary)
        .read(reinterpret_cast<char*>(numpyHalves.data()), static_cast<std::streamsize>(elements * 2));
    // A comparison of bytes, stricter than one of values: 0.0 and -0.0 would differ. The result is
    // only printed and leaves the exit status alone.
    const bool same = std::memcmp(numpyHalves.data(), halves->dataPointer(), elements * 2) == 0;

    const double halfToFloat = bestSeconds([&] { (void)vocalith::floatValues(*halves); });
    const double floatCopy = bestSeconds([&] { (void)vocalith::floatValues(*floats); });
    const double floatToHalf = bestSeconds([&] { (void)vocalith::convertToFloat16MultiArray({1, elements}, *floats); });

    std::printf("1,000,000 elements, best of %d, one thread\n", repeats);
    // The ratio is NumPy's time over ours: 0.30 ms against 0.20 ms prints 1.50.
    std::printf("%-44s %9.3f ms  NumPy %9.3f ms  ratio %6.2f  (goal >= 1)\n", "floatValues, float16 source",
                halfToFloat * 1e3, npHalfToFloat * 1e3, npHalfToFloat / halfToFloat);
    std::printf("%-44s %9.3f ms  NumPy %9.3f ms  ratio %6.2f  (goal >= 1)\n", "floatValues, float32 source",
                floatCopy * 1e3, npFloatCopy * 1e3, npFloatCopy / floatCopy);
    std::printf("%-44s %9.3f ms  NumPy %9.3f ms  ratio %6.2f  (goal >= 1)\n", "convertToFloat16MultiArray, float32",
                floatToHalf * 1e3, npFloatToHalf * 1e3, npFloatToHalf / floatToHalf);
    std::printf("halves equal to NumPy's bit for bit: %s\n", same ? "yes" : "NO");

    // Encoding: 510-scalar strings over an IPA table, a few symbols of each missing from it.
    const std::vector<std::string> symbols{"a", "b", "d", "e", "f", "h", "i", "j", "k", "l", "m", "n", "o", "p",
                                           "s", "t", "u", "v", "w", "z", "ɑ", "æ", "ʌ", "ə", "ɔ", "ʊ", "ɪ", "ɛ",
                                           "ɜ", "ɹ", "ʧ", "ð", "ɡ", "ʤ", "ŋ", "ʃ", "θ", "ʒ", "ˈ", "ˌ", "ː", " ",
                                           ",", ".", "!", "?", "ɐ", "ɾ"};
    vocalith::KokoroAneVocab::Map map;
    // The last two of the 48 symbols, "ɐ" and "ɾ", get no id; the others take 1 to 46. A string of
    // 510 uniform picks thus holds about 21 unmapped symbols.
    for (std::size_t i = 0; i + 2 < symbols.size(); ++i) map[symbols[i]] = static_cast<std::int32_t>(i + 1);
    const vocalith::KokoroAneVocab vocab(map);
    std::vector<std::string> strings(1000);
    std::uniform_int_distribution<std::size_t> pick(0, symbols.size() - 1);
    // Continues the generator that made the floats, so a new element count changes these strings
    // too. Each symbol is one scalar of one or two UTF-8 bytes, so a string has 510 to 1,020
    // bytes.
    for (auto& s : strings)
        for (int k = 0; k < 510; ++k) s += symbols[pick(rng)];
    // Adds up output sizes over all repeats; the return value depends on it, so the encoding can't
    // be optimised away.
    std::size_t sink = 0;
    const double encodeSeconds = bestSeconds([&] {
        for (const auto& s : strings) sink += vocab.encode(s).size();
    });
    // encodeSeconds covers one pass over 1,000 strings: 5 ms would print 200,000 strings/s and
    // 5.00 us each.
    std::printf("encode of 510-scalar strings: %.0f strings/s (%.2f us each)\n",
                static_cast<double>(strings.size()) / encodeSeconds, encodeSeconds / strings.size() * 1e6);
    return sink == 0 ? 1 : 0;
}
