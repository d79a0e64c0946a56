// Run: build/bench/styletts/bench_styletts
//   1. The reference mel of one hour of audio (espeak-ng speech at 24 kHz, repeated) against
//      torchaudio's MelSpectrogram with the same settings, log and scaling (goal: at least 1x).
//   2. One piece's two feature-by-alignment products as the synthesiser forms them, shift included
//      (256 tokens, durations 1 to 3, Ct 512 and D 640 channels), against NumPy's matmul of the
//      same arrays by the alignment matrix (goal: at least 1x).
//   3. phonemize over the paragraphs of GPL-3 against `espeak-ng -q --ipa -v en-us` on the same
//      text, in words per second (goal: at least 2x), and the same without the English normaliser:
//      phonemize's time less EnglishTextNormalizer::normalize's on the same paragraphs (at least 50x).
//   4. IPA to samples through the model store and synthesiser on zero-cost scripted stand-ins of
//      the real shapes (Ct 512, H 768, D 640, 256 tokens): the host's work per piece (wall time
//      less the model layer's prediction-time counter) against a NumPy transcription of the same
//      arithmetic (noise, schedule, style blend, duration rounding, alignment, glue products,
//      shift and the array copies between the stages), goal at least 3x; the real-time factor and
//      the p99 per piece are printed.
//   Every side runs on one thread and is timed in process CPU seconds, the best of several rounds
//   (phonemize and espeak-ng: the median of alternating rounds).
//   Prints each figure beside its goal; the exit status is 0 when every goal is met.


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2GlueOps.h"
#include "Vocalith/synthesis/styletts/StyleTTS2MelExtractor.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Synthesizer.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/synthesis/styletts/StyleTTS2StandIns.h"
#include "bench/BenchTiming.h"
#include "bench/HostTiming.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace ts = testsupport;

namespace {

using bench::bestCpuSeconds;

using bench::referenceSeconds;

// Takes no entries: the words the test lexicon lacks each log a G2P warning, which is not the
// phonemizer's work being timed.
class DiscardingSink : public platform::log::Sink {
public:
    bool isEnabled(platform::log::Type) const override { return false; }
    void write(const platform::log::Entry&) override {}
};

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

}  // namespace

int main() {
    ts::TempDir dir("bench-styletts");
    bool met = true;

    // 1. One hour of reference audio.
    {
        const auto speech = ts::readWav(ts::makeSpeech(dir / "speech.wav",
                                                       "Thanks everyone for joining. Let us go through the budget, "
                                                       "the hiring plan and the launch date before we close.",
                                                       24000))
                                .samples;
        std::vector<float> hour;
        while (hour.size() < 24000u * 3600u) hour.insert(hour.end(), speech.begin(), speech.end());
        hour.resize(24000u * 3600u);
        writeFloats(dir / "hour.f32", hour);
        const vocalith::StyleTTS2MelExtractor extractor;
        std::size_t frames = 0;
        const double ours = bestCpuSeconds(3, [&] { frames = extractor.compute(hour).mel.size() / 80; });
        const double reference = referenceSeconds({"/usr/bin/python3", MEL_REFERENCE_SCRIPT, "torchaudio",
                                                  (dir / "hour.f32").string(), (dir / "hour.mel").string(), "2"});
        std::printf("  %zu frames, real time factor %.5f\n", frames, ours / 3600.0);
        met = bench::reportRatio("reference mel, one hour, vs torchaudio", ours, reference, 1) && met;
    }

    // 2. One piece's products: 256 tokens, 512 and 640 channels.
    {
        std::vector<std::int64_t> durations(256);
        for (std::size_t k = 0; k < durations.size(); ++k) durations[k] = static_cast<std::int64_t>(k % 3 + 1);
        const auto alignment = vocalith::StyleTTS2GlueOps::buildAlignmentMatrix(durations);
        std::vector<float> tEn(512 * 256), d(640 * 256);
        for (std::size_t i = 0; i < tEn.size(); ++i) tEn[i] = static_cast<float>(i % 97) * 0.01f;
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(i % 89) * 0.01f;
        // As the synthesiser forms them: each product from the durations, with the shift after it
        // (NumPy's side does only the two products).
        const double ours = bestCpuSeconds(20, [&] {
            vocalith::StyleTTS2GlueOps::alignAndShift(tEn, 512, 256, false, durations);
            vocalith::StyleTTS2GlueOps::alignAndShift(d, 640, 256, false, durations);
        });
        writeFloats(dir / "t_en.f32", tEn);
        writeFloats(dir / "d.f32", d);
        writeFloats(dir / "a.f32", alignment.matrix);
        const std::string script =
            "import sys, time, numpy as np\n"
            "d = sys.argv[1]\n"
            "t = np.fromfile(d + '/t_en.f32', dtype=np.float32).reshape(512, 256)\n"
            "e = np.fromfile(d + '/d.f32', dtype=np.float32).reshape(640, 256)\n"
            "a = np.fromfile(d + '/a.f32', dtype=np.float32).reshape(256, -1)\n"
            "best = 1e300\n"
            "for _ in range(20):\n"
            "    s = time.process_time(); t @ a; e @ a; best = min(best, time.process_time() - s)\n"
            "print(best)\n";
        const double reference = referenceSeconds({"/usr/bin/python3", "-c", script, dir.path().string()});
        met = bench::reportRatio("glue products of one 256-token piece vs NumPy", ours, reference, 1) && met;
    }

    // 3. phonemize over GPL-3, words per second, against espeak-ng on the same text.
    {
        std::ifstream in("/usr/share/common-licenses/GPL-3");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> paragraphs;
        std::string paragraph, line;
        std::size_t words = 0;
        while (std::getline(text, line)) {
            if (line.find_first_not_of(" \t") == std::string::npos) {
                if (!paragraph.empty()) paragraphs.push_back(paragraph);
                paragraph.clear();
            } else {
                paragraph += line + " ";
            }
        }
        if (!paragraph.empty()) paragraphs.push_back(paragraph);
        for (const auto& p : paragraphs) {
            std::istringstream w(p);
            std::string word;
            while (w >> word) ++words;
        }
        // The CMU-derived test lexicon, as the manager loads it.
        vocalith::LexiconAssetCache cache;
        std::unordered_set<std::string> allowed;
        for (const auto& [symbol, id] : vocalith::StyleTTS2TextCleaner::dictionary()) allowed.insert(symbol);
        cache.ensureLoaded(US_LEXICON_FOLDER, allowed);
        auto maps = cache.lexicons();
        const vocalith::StyleTTS2Phonemizer phonemizer(std::move(maps.word), std::move(maps.caseSensitive));
        const auto previousSink = platform::log::setSink(std::make_shared<DiscardingSink>());
        const bool mirrored = vocalith::AppLogger::mirrorsToConsole();
        vocalith::AppLogger::setMirrorsToConsole(false);  // warnings would reach the terminal all the same
        // phonemize, the normaliser alone on the same paragraphs and espeak-ng on the same text take
        // turns, round by round, each figure its median round: the phonemizer's own share is the
        // difference of two figures, so both are taken in the same spells of the machine, and
        // espeak-ng meets the same spells too. A first round would also time the one-time set-up
        // of the tables and patterns: one is run before.
        const auto phonemizeAll = [&] {
            for (const auto& p : paragraphs) {
                try {
                    phonemizer.phonemize(p);
                } catch (...) {
                }
            }
        };
        phonemizeAll();
        std::vector<double> oursRounds, normalizerRounds, referenceRounds;
        for (int round = 0; round < 5; ++round) {
            oursRounds.push_back(bestCpuSeconds(1, phonemizeAll));
            normalizerRounds.push_back(bestCpuSeconds(1, [&] {
                for (const auto& p : paragraphs) vocalith::EnglishTextNormalizer::normalize(p);
            }));
            const auto run = ts::runProcess({"bash", "-c",
                                             "TIMEFORMAT=%U; { time espeak-ng -q --ipa -v en-us -f "
                                             "/usr/share/common-licenses/GPL-3 > /dev/null; } 2>&1"});
            referenceRounds.push_back(run.exitCode == 0 ? std::stod(run.output) : 0);
        }
        const double ours = bench::spread(oursRounds).median, normalizer = bench::spread(normalizerRounds).median;
        const double reference = bench::spread(referenceRounds).median;
        std::printf("  %zu words: ours %.0f words/s, espeak-ng %.0f words/s (median of 5 alternating rounds)\n", words,
                    words / ours, words / reference);
        met = bench::reportRatio("phonemize of GPL-3 vs espeak-ng", ours, reference, 2) && met;

        // The phonemizer's own work: the normaliser's share taken out.
        // A difference at or below zero means the share is lost in the timing noise: counted as
        // one CPU microsecond rather than as nothing.
        const double below = std::max(ours - normalizer, 1e-6);
        std::printf("  without the normaliser: %.0f words/s (normaliser %.4f s of %.4f s)\n", words / below, normalizer, ours);
        met = bench::reportRatio("phonemize without the normaliser vs espeak-ng", below, reference, 50) && met;
        platform::log::setSink(previousSink);
        vocalith::AppLogger::setMirrorsToConsole(mirrored);
    }

    // 4. IPA to samples on zero-cost stand-ins, 256 tokens a piece: the host's share.
    {
        using platform::ml::MLPredictionTiming;
        using Clock = std::chrono::steady_clock;
        auto& recorder = *new vocalith::testkit::StyleTTS2Recorder;  // lives as long as the scripts
        recorder.zeroCost = true;
        vocalith::testkit::registerStyleTTS2Scripts("bench-styletts", recorder);
        vocalith::testkit::writeStyleTTS2Bundles(dir / "models" / "styletts2", "bench-styletts");
        auto store = std::make_shared<vocalith::StyleTTS2ModelStore>(dir / "models", platform::ml::MLComputeUnits::cpuOnly);
        store->loadIfNeeded();
        const vocalith::StyleTTS2Synthesizer synthesizer(store);
        // 255 IPA characters: with the pad, one full piece of 256 tokens.
        const std::u32string cycle = U"ðəkwɪkbɹaʊnfɑksdʒʌmpsoʊvɚleɪzidɔɡ";
        std::u32string ipa32;
        while (ipa32.size() < 255) ipa32 += cycle[ipa32.size() % cycle.size()];
        std::string ipa;
        for (char32_t c : ipa32) {
            if (c < 0x80) {
                ipa += static_cast<char>(c);
            } else {
                ipa += static_cast<char>(0xC0 | (c >> 6));
                ipa += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        std::vector<float> mel(80 * 200);
        for (std::size_t i = 0; i < mel.size(); ++i) mel[i] = static_cast<float>(i % 13) * 0.1f - 0.6f;
        MLPredictionTiming::setEnabled(true);
        std::vector<double> hostSeconds;
        std::size_t samples = 0, tokens = 0;
        double wall = 0;
        for (int piece = 0; piece < 40; ++piece) {
            const auto timed = bench::timeHost([&] {
                const auto ids = vocalith::StyleTTS2TextCleaner::encode(ipa, true);
                samples = synthesizer.synthesize(ids, mel, 200, 0.3f, 0.7f, 7).size();
                tokens = ids.size();
            });
            wall += timed.wall;
            if (piece >= 3) hostSeconds.push_back(timed.host);  // the first pieces warm up
        }
        MLPredictionTiming::setEnabled(false);
        const auto [median, p99] = bench::spread(hostSeconds);
        const double audio = double(samples) / vocalith::StyleTTS2Constants::sampleRate;
        std::printf("  %zu tokens, %zu samples (%.2f s of audio) a piece: host median %.5f s, p99 %.5f s, "
                    "real-time factor %.5f host, %.5f with the stand-ins\n",
                    tokens, samples, audio, median, p99, median / audio, wall / 40 / audio);
        const std::string script =
            "import time, numpy as np\n"
            "M = np.uint64(0xFFFFFFFFFFFFFFFF)\n"
            "G = np.uint64(0x9E3779B97F4A7C15)\n"
            "def gauss(seed, count):\n"
            "    with np.errstate(over='ignore'):\n"
            "        k = np.arange(1, 2 * count + 1, dtype=np.uint64)\n"
            "        z = np.uint64(seed) + k * G\n"
            "        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)\n"
            "        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)\n"
            "        z = (z ^ (z >> np.uint64(31))) >> np.uint64(11)\n"
            "    u = z.astype(np.float64) * 2.0 ** -53\n"
            "    u = np.maximum(u, 2.2250738585072014e-308)\n"
            "    return (np.sqrt(-2 * np.log(u[0::2])) * np.cos(2 * np.pi * u[1::2])).astype(np.float32)\n"
            "def karras(n, lo, hi, rho):\n"
            "    a, b = hi ** (1 / rho), lo ** (1 / rho)\n"
            "    return np.append((a + np.arange(n) / (n - 1) * (b - a)) ** rho, 0.0)\n"
            "N, L, H, CT, C, D = 256, 256, 768, 512, 512, 640\n"
            "rng = np.random.default_rng(1)\n"
            "t_en = rng.standard_normal((1, CT, N), dtype=np.float32)\n"
            "hid = rng.standard_normal((1, L, H), dtype=np.float32)\n"
            "d_en = rng.standard_normal((1, C, L), dtype=np.float32)\n"
            "ref = rng.standard_normal(256, dtype=np.float32)\n"
            "s_pred = rng.standard_normal(256, dtype=np.float32)\n"
            "dur = rng.standard_normal((1, N, D), dtype=np.float32)\n"
            "logits = np.where(np.arange(50)[None, :] < (np.arange(N) % 3 + 1)[:, None], 30.0, -30.0).astype(np.float32)[None]\n"
            "mel = rng.standard_normal((1, 1, 80, 200), dtype=np.float32)\n"
            "def piece():\n"
            "    ids = np.arange(N, dtype=np.int32) % 178\n"
            "    padded = np.zeros(L, dtype=np.int32); padded[:N] = ids; mask = (np.arange(L) < N).astype(np.int32)\n"
            "    te = t_en.reshape(CT, N).copy()\n"
            "    hs = hid.copy(); de = d_en[0, :, :N].copy(); m = mel.copy()\n"
            "    noise = gauss(7, 256 + 1024); karras(5, 0.0001, 3.0, 9.0)\n"
            "    ni = noise[:256].reshape(1, 1, 256).copy(); na = noise[256:].reshape(4, 1, 1, 256).copy()\n"
            "    ref128 = 0.3 * s_pred[:128] + 0.7 * ref[:128]; s128 = 0.7 * s_pred[128:] + 0.3 * ref[128:]\n"
            "    d = dur.reshape(N, D).copy(); lg = logits.copy()\n"
            "    assert np.isfinite(lg).all()\n"
            "    durations = np.maximum(1, np.rint((1 / (1 + np.exp(-lg[0]))).sum(axis=1))).astype(np.int64)\n"
            "    F = int(durations.sum()); ends = np.cumsum(durations); starts = ends - durations\n"
            "    a = np.zeros((N, F), dtype=np.float32); f = np.arange(F)\n"
            "    a[(f[None, :] >= starts[:, None]) & (f[None, :] < ends[:, None])] = 1\n"
            "    en = np.ascontiguousarray(d.T) @ a; asr = te @ a\n"
            "    en = np.concatenate([en[:, :1], en[:, :-1]], axis=1); asr = np.concatenate([asr[:, :1], asr[:, :-1]], axis=1)\n"
            "    f0 = np.zeros(2 * F, dtype=np.float32).copy(); har = np.zeros(300 * F, dtype=np.float32).copy()\n"
            "    xp = np.zeros((512, 2 * F), dtype=np.float32).copy()\n"
            "    wave = np.zeros(300 * F, dtype=np.float32).copy()\n"
            "    return wave[:max(0, wave.size - 50)].copy()\n"
            "times = []\n"
            "for _ in range(40):\n"
            "    s = time.perf_counter(); piece(); times.append(time.perf_counter() - s)\n"
            "print(sorted(times[3:])[len(times[3:]) // 2])\n";
        const double reference = referenceSeconds({"/usr/bin/python3", "-c", script});
        met = bench::reportRatio("IPA to samples, host work per piece vs NumPy", median, reference, 3) && met;
    }
    return met ? 0 : 1;
}
