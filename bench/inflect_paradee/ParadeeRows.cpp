// Paradee's rows:
//   1. Phonemes to samples through the manager on zero-cost scripted stand-ins of the real shapes
//      (one 510-scalar piece of 512 ids stretched to 4,000 frames, 2.4 million samples): the host's
//      work per piece (wall time less the model layer's prediction-time counter) against a NumPy
//      transcription of the same arithmetic (encoding, frame counts, stretching, noise, the array
//      copies into and out of the models), goal at least 3x; the real-time factor and the p99 per
//      piece are printed.
//   2. The piece glue alone: 2.4 million noise values and both feature arrays stretched to
//      736 x 4,000, against NumPy (goal at least 1x).
//   3. The text path (sentences, normaliser, Kokoro's English phonemizer with the CMU-derived test
//      lexicon, the flap replacement) over the sentences of GPL-3 against
//      `espeak-ng -q --ipa -v en-us` on the same text, in words per second (goal at least 2x).
//      Words the lexicon lacks would go to the G2P model, which is not loaded here: "CI" is set so
//      that it answers nothing instead of failing the sentence.
//   Every side runs on one thread; CPU seconds, the best of several rounds, the median of rounds
//   alternating with the reference, or the median per piece.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/paradee/ParadeeInference.h"
#include "Vocalith/synthesis/paradee/ParadeeManager.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroVocabStandIns.h"
#include "Vocalith/testkit/synthesis/paradee/ParadeeStandIns.h"
#include "bench/BenchTiming.h"
#include "bench/HostTiming.h"
#include "bench/inflect_paradee/Rows.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace paradee_rows {

namespace ts = testsupport;

using bench::reportRatio;

class DiscardingSink : public platform::log::Sink {
public:
    bool isEnabled(platform::log::Type) const override { return false; }
    void write(const platform::log::Entry&) override {}
};

// The frame counts of the benchmark's piece: 512 tokens, 416 of 8 frames and 96 of 7, 4,000 in all.
std::vector<float> fourThousandFrames() {
    std::vector<float> durations(512, 8.0f);
    std::fill(durations.begin() + 416, durations.end(), 7.0f);
    return durations;
}

// Shared by rows 1 and 2: SplitMix64 and Box-Muller as the Part gives them, vectorised.
const char* numpyNoise =
    "import time, sys, numpy as np\n"
    "G = np.uint64(0x9E3779B97F4A7C15)\n"
    "TWO_PI = np.frombuffer(np.uint32(0x40C90FDA).tobytes(), dtype=np.float32)[0]\n"
    "def noise(seed, count):\n"
    "    with np.errstate(over='ignore'):\n"
    "        x = np.uint64(seed or int(G)) + G * np.arange(1, count + 1, dtype=np.uint64)\n"
    "        z = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)\n"
    "        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)\n"
    "        z = z ^ (z >> np.uint64(31))\n"
    "    u = ((z >> np.uint64(40)) + np.uint64(1)).astype(np.float32) / np.float32(16777216.0)\n"
    "    r = np.sqrt(np.log(u[0::2]) * np.float32(-2.0)); t = u[1::2] * TWO_PI\n"
    "    out = np.empty(count, dtype=np.float32); out[0::2] = np.cos(t) * r; out[1::2] = np.sin(t) * r\n"
    "    return out\n"
    "durations = np.full(512, 8.0, dtype=np.float32); durations[416:] = 7.0\n"
    "rng = np.random.default_rng(1)\n"
    "d = rng.standard_normal((224, 512), dtype=np.float32)\n"
    "asr = rng.standard_normal((512, 512), dtype=np.float32)\n";

void phonemesToSamples(const ts::TempDir& dir) {
    using platform::ml::MLPredictionTiming;
    using Clock = std::chrono::steady_clock;
    auto& recorder = *new vocalith::testkit::ParadeeRecorder;  // lives as long as the scripts
    recorder.zeroCost = true;
    recorder.faults.durations = fourThousandFrames();
    vocalith::testkit::registerParadeeScripts("bench-paradee", recorder);
    vocalith::testkit::writeParadeeBundles(dir / "models" / "paradee-8m-coreml" / "int8", "bench-paradee");
    vocalith::ParadeeManager manager(vocalith::ParadeeVariant::int8, dir / "models",
                                     platform::ml::MLComputeUnits::cpuOnly);
    manager.store()->loadIfNeeded();  // the models only: this row does not use the front end
    // 510 symbols of the stand-in vocabulary: one full piece of 512 ids.
    const auto& symbols = vocalith::test::kokoroStandInSymbols(vocalith::KokoroAneVariant::english);
    std::string phonemes;
    std::size_t used = 0;
    for (std::size_t k = 0; used < 510; ++k) {
        const std::string& s = symbols[k % symbols.size()];
        if (s == " " || s == "," || s == "." || s == "!" || s == "?" || s == ";" || s == ":") continue;
        phonemes += s;
        ++used;
    }
    MLPredictionTiming::setEnabled(true);
    std::vector<double> hostSeconds;
    std::size_t samples = 0;
    double wall = 0;
    const int pieces = 30;
    for (int piece = 0; piece < pieces; ++piece) {
        const auto timed = bench::timeHost([&] { samples = manager.synthesizePhonemes(phonemes, 1.0f, 7 + piece).size(); });
        wall += timed.wall;
        if (piece >= 3) hostSeconds.push_back(timed.host);  // the first pieces warm up
    }
    MLPredictionTiming::setEnabled(false);
    const auto [median, p99] = bench::spread(hostSeconds);
    const double audio = double(samples) / vocalith::ParadeeConstants::sampleRate;
    std::printf("  510 phonemes, %zu samples (%.1f s of audio) a piece: host median %.5f s, p99 %.5f s, "
                "real-time factor %.5f host, %.5f with the stand-ins\n",
                samples, audio, median, p99, median / audio, wall / pieces / audio);
    std::string script = std::string(numpyNoise) +
        "vocab = {chr(0x250 + k): k + 1 for k in range(177)}\n"
        "text = ''.join(chr(0x250 + k % 177) for k in range(510))\n"
        "def piece(seed):\n"
        "    ids = np.array([0] + [vocab[c] for c in text if c in vocab] + [0], dtype=np.int32)\n"
        "    x = ids.reshape(1, -1).copy()\n"
        "    du = durations.copy(); dd = d.copy(); aa = asr.copy()\n"
        "    if not np.isfinite(du).all(): raise ValueError\n"
        "    frames = np.maximum(1, np.rint(du / np.float32(1.0))).astype(np.int64)\n"
        "    F = int(frames.sum()); assert F <= 4000\n"
        "    en = np.repeat(dd, frames, axis=1); a = np.repeat(aa, frames, axis=1)\n"
        "    n = noise(seed, 600 * F)\n"
        "    en_in = en.reshape(1, 224, F).copy(); asr_in = a.reshape(1, 512, F).copy(); n_in = n.reshape(1, 1, -1).copy()\n"
        "    audio = np.zeros((1, 600 * F), dtype=np.float32)\n"
        "    return audio.reshape(-1).copy()\n"
        "times = []\n"
        "for k in range(30):\n"
        "    s = time.process_time(); piece(7 + k); times.append(time.process_time() - s)\n"
        "print(sorted(times[3:])[len(times[3:]) // 2])\n";
    const double reference = bench::referenceSeconds({"/usr/bin/python3", "-c", script});
    reportRatio("Paradee phonemes to samples, host per piece vs NumPy", median, reference, 3);
}

void pieceGlue() {
    const auto frames = vocalith::paradeeFrameCounts(fourThousandFrames(), 1.0f);
    std::vector<float> d(224 * 512), asr(512 * 512);
    for (std::size_t i = 0; i < asr.size(); ++i) asr[i] = static_cast<float>(i % 97) * 0.01f;
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(i % 89) * 0.01f;
    float sink = 0;
    const double ours = bench::bestCpuSeconds(7, [&] {
        const auto noise = vocalith::ParadeeNoise::generate(7, 2400000);
        const auto en = vocalith::paradeeRepeatByDurations(d, 224, frames);
        const auto a = vocalith::paradeeRepeatByDurations(asr, 512, frames);
        sink += noise[1234] + en[4000] + a[4001];
    });
    const std::string script = std::string(numpyNoise) +
        "frames = np.maximum(1, np.rint(durations)).astype(np.int64)\n"
        "best = 1e300\n"
        "for _ in range(7):\n"
        "    s = time.process_time()\n"
        "    n = noise(7, 2400000); en = np.repeat(d, frames, axis=1); a = np.repeat(asr, frames, axis=1)\n"
        "    best = min(best, time.process_time() - s)\n"
        "print(best)\n";
    const double reference = bench::referenceSeconds({"/usr/bin/python3", "-c", script});
    std::printf("  (checksum %g)\n", static_cast<double>(sink));
    reportRatio("Paradee glue: 2.4M noise, repeat to 736x4000 vs NumPy", ours, reference, 1);
}

void textPath() {
    std::ifstream in("/usr/share/common-licenses/GPL-3");
    std::stringstream text;
    text << in.rdbuf();
    const auto sentences = vocalith::ParadeeManager::splitIntoSentences(text.str());
    std::size_t words = 0;
    {
        std::istringstream w(text.str());
        std::string word;
        while (w >> word) ++words;
    }
    // The manager's phonemizer: the CMU-derived test lexicon within the stand-in vocabulary.
    const auto vocab = vocalith::KokoroAneVocab(vocalith::KokoroAneVocab::parseJSON(
        vocalith::test::kokoroStandInVocabJson(vocalith::KokoroAneVariant::english), "vocab.json"));
    std::unordered_set<std::string> tokens;
    vocalith::KokoroAneEnglishPhonemizer::CharacterSet punctuation;
    for (const auto& [symbol, id] : vocab.map()) {
        tokens.insert(symbol);
        if (symbol.size() == 1 && std::ispunct(static_cast<unsigned char>(symbol[0]))) punctuation.insert(symbol);
    }
    vocalith::LexiconAssetCache cache;
    cache.ensureLoaded(US_LEXICON_FOLDER, tokens);
    auto maps = cache.lexicons();
    const vocalith::KokoroAneEnglishPhonemizer phonemizer(std::move(maps.word), std::move(maps.caseSensitive), {},
                                                          punctuation);
    ::setenv("CI", "true", 1);
    const auto previousSink = platform::log::setSink(std::make_shared<DiscardingSink>());
    const bool mirrored = vocalith::AppLogger::mirrorsToConsole();
    vocalith::AppLogger::setMirrorsToConsole(false);
    std::size_t failed = 0;
    const auto textPathOnce = [&] {
        failed = 0;
        for (const auto& sentence : vocalith::ParadeeManager::splitIntoSentences(text.str())) {
            try {
                vocalith::ParadeeManager::englishPhonemes(phonemizer, sentence);
            } catch (...) {
                ++failed;
            }
        }
    };
    // Ours and espeak-ng take turns, round by round, so that a change in the machine's load reaches
    // both; each figure is its median round. A first pass, untimed, sets up the tables and patterns.
    textPathOnce();
    constexpr int kRounds = 5;
    std::vector<double> oursRounds, referenceRounds;
    for (int round = 0; round < kRounds; ++round) {
        oursRounds.push_back(bench::bestCpuSeconds(1, textPathOnce));
        const auto run = ts::runProcess({"bash", "-c",
                                         "TIMEFORMAT=%U; { time espeak-ng -q --ipa -v en-us -f "
                                         "/usr/share/common-licenses/GPL-3 > /dev/null; } 2>&1"});
        referenceRounds.push_back(run.exitCode == 0 ? std::stod(run.output) : 0);
    }
    platform::log::setSink(previousSink);
    vocalith::AppLogger::setMirrorsToConsole(mirrored);
    ::unsetenv("CI");
    const double ours = bench::spread(oursRounds).median, reference = bench::spread(referenceRounds).median;
    std::printf("  %zu sentences (%zu gave no phonemes), %zu words: ours %.0f words/s, espeak-ng %.0f words/s (median "
                "of %d alternating rounds)\n",
                sentences.size(), failed, words, words / ours, words / reference, kRounds);
    reportRatio("Paradee text path over GPL-3 vs espeak-ng", ours, reference, 2);
}

}  // namespace paradee_rows

void runParadeeRows() {
    const testsupport::TempDir dir("bench-paradee");
    paradee_rows::phonemesToSamples(dir);
    paradee_rows::pieceGlue();
    paradee_rows::textPath();
}
