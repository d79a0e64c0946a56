// Inflect's rows of the Inflect and Paradee benchmark, one thread each, every goal a ratio to a
// NumPy transcription timed in the same run:
//   1. the manager from phonemes to samples on zero-cost stand-ins of micro's real shapes (C 192,
//      chunks of 240 scalars in bucket 2048): the host's work per chunk (the model layer's
//      prediction-time counter subtracted) against the same arithmetic in NumPy (goal >= 3x); the
//      real-time factor and the p99 per chunk are printed;
//   2. sampling 192 x 2,048 Gaussian values against the NumPy SplitMix64/Box-Muller (goal >= 2x).

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/download/HubConnection.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectManager.h"
#include "Vocalith/synthesis/inflect/InflectNoise.h"
#include "Vocalith/testkit/synthesis/inflect/InflectStandIns.h"
#include "bench/BenchTiming.h"
#include "bench/HostTiming.h"
#include "bench/inflect_paradee/Rows.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace {

namespace ts = testsupport;
using bench::Clock;

using bench::reportRatio;

// Its seconds per unit of work, from a single-threaded Python script.
double referenceSeconds(const std::string& script) { return bench::referenceSeconds({"/usr/bin/python3", "-c", script}); }

// The NumPy noise, shared by both references: SplitMix64 states computed at once, 24-bit uniforms,
// Box-Muller pairs in float32.
const char* numpyNoise =
    "import time, numpy as np\n"
    "INC = np.uint64(0x9E3779B97F4A7C15)\n"
    "def gauss(seed, count):\n"
    "    with np.errstate(over='ignore'):\n"
    "        z = np.uint64(seed or 0x9E3779B97F4A7C15) + np.arange(1, count + 1, dtype=np.uint64) * INC\n"
    "        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)\n"
    "        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)\n"
    "    u = ((z >> np.uint64(40)) + np.uint64(1)).astype(np.float32) / np.float32(16777216.0)\n"
    "    rho = np.sqrt(np.float32(-2.0) * np.log(u[0::2])); th = u[1::2] * np.float32(6.2831855)\n"
    "    out = np.empty(count, dtype=np.float32); out[0::2] = rho * np.cos(th); out[1::2] = rho * np.sin(th)\n"
    "    return out\n";

}  // namespace

void runInflectRows() {
    ts::TempDir dir("bench-inflect");
    // The text front end is not timed: it stays offline (the manager then takes phonemes only),
    // and nothing is written outside the scratch folder.
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    vocalith::HubConnection::offlineMode = true;
    const bool mirrored = vocalith::AppLogger::mirrorsToConsole();
    vocalith::AppLogger::setMirrorsToConsole(false);

    // 1. Phonemes to samples, micro, on zero-cost stand-ins.
    {
        using platform::ml::MLPredictionTiming;
        auto& recorder = *new vocalith::testkit::InflectRecorder;  // lives as long as the scripts
        recorder.zeroCost = true;
        vocalith::testkit::registerInflectScripts("bench-inflect", 192, recorder);
        vocalith::testkit::writeInflectBundles(dir / "models" / "inflect-v2-coreml" / "micro", "bench-inflect", 192);
        vocalith::InflectManager manager(vocalith::InflectVariant::micro, dir / "models",
                                         platform::ml::MLComputeUnits::cpuOnly, vocalith::InflectConstants::defaultNoiseScale,
                                         1.0f);
        manager.initialize();
        // One chunk of 240 scalars whose symbols take 4 frames each: 481 ids, 1,201 frames, bucket 2048.
        std::string chunk;
        for (char c : std::string("dhlptx")) chunk += c;
        std::string ipa;
        while (ipa.size() < 240) ipa += chunk[ipa.size() % chunk.size()];
        MLPredictionTiming::setEnabled(true);
        std::vector<double> hostSeconds;
        std::size_t samples = 0;
        double wall = 0;
        constexpr int runs = 60;
        for (int run = 0; run < runs; ++run) {
            const auto timed =
                bench::timeHost([&] { samples = manager.synthesizeIPA(ipa, 7 + static_cast<std::uint64_t>(run)).size(); });
            wall += timed.wall;
            if (run >= 3) hostSeconds.push_back(timed.host);  // the first runs load the bucket and warm up
        }
        MLPredictionTiming::setEnabled(false);
        const auto [median, p99] = bench::spread(hostSeconds);
        const double audio = double(samples) / vocalith::InflectConstants::sampleRate;
        std::printf("  micro, 481 ids, 1201 frames in bucket 2048, %zu samples (%.2f s of audio) a chunk: host median "
                    "%.5f s, p99 %.5f s, real-time factor %.5f host, %.5f with the stand-ins\n",
                    samples, audio, median, p99, median / audio, wall / runs / audio);
        const std::string script = std::string(numpyNoise) +
            "C, B, HOP = 192, 2048, 256\n"
            "table = {c: i for i, c in enumerate('_' + ';:,.!?\\u00a1\\u00bf\\u2014\\u2026\"\\u00ab\\u00bb\\u201c\\u201d '"
            " + 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz')}\n"
            "ipa = ('dhlptx' * 40)[:240]\n"
            "m_out = np.zeros((1, C, 512), dtype=np.float32); s_out = np.zeros((1, C, 512), dtype=np.float32)\n"
            "def chunk(seed):\n"
            "    sym = np.array([table[c] for c in ipa if c in table], dtype=np.int32)\n"
            "    ids = np.zeros(2 * sym.size + 1, dtype=np.int32); ids[1::2] = sym; n = ids.size\n"
            "    tokens = np.zeros((1, 512), dtype=np.int32); tokens[0, :n] = ids\n"
            "    mask = np.zeros((1, 1, 512), dtype=np.float32); mask[0, 0, :n] = 1\n"
            "    logw = np.log((np.arange(512) % 4 + 1).astype(np.float32) - np.float32(0.5))\n"
            "    m = m_out.reshape(-1).copy(); s = s_out.reshape(-1).copy(); lw = logw.copy()\n"
            "    assert np.isfinite(lw[:n]).all()\n"
            "    d = np.maximum(np.ceil(np.float32(1.0) * np.exp(lw[:n])), 0).astype(np.int64)\n"
            "    T = int(d.sum()); assert 1 <= T <= 2048\n"
            "    eps = gauss(seed, C * T).reshape(T, C).T\n"
            "    tok = np.repeat(np.arange(n), d)\n"
            "    m2 = m.reshape(C, 512); s2 = np.exp(s.reshape(C, 512))\n"
            "    z = np.zeros((1, C, B), dtype=np.float32)\n"
            "    z[0, :, :T] = m2[:, tok] + np.float32(0.667) * (eps * s2[:, tok])\n"
            "    y = np.zeros((1, 1, B), dtype=np.float32); y[0, 0, :T] = 1\n"
            "    audio = np.zeros((1, B * HOP), dtype=np.float32).reshape(-1)[:T * HOP].copy()\n"
            "    L = min(audio.size // 2, 120); g = np.arange(L, dtype=np.float32) / np.float32(L)\n"
            "    audio[:L] *= g; audio[audio.size - L:] *= g[::-1]\n"
            "    return np.clip(audio, -1, 1)\n"
            "times = []\n"
            "for k in range(60):\n"
            "    s0 = time.perf_counter(); chunk(7 + k); times.append(time.perf_counter() - s0)\n"
            "print(sorted(times[3:])[len(times[3:]) // 2])\n";
        reportRatio("Inflect phonemes to samples, host work per chunk vs NumPy", median, referenceSeconds(script), 3);
    }

    // 2. Sampling 192 x 2,048 values.
    {
        constexpr int count = 192 * 2048;
        std::vector<float> values(count);
        std::vector<double> times;
        for (int run = 0; run < 30; ++run) {
            const auto start = Clock::now();
            vocalith::InflectNoise(7 + static_cast<std::uint64_t>(run)).fill(values.data(), values.size());
            times.push_back(bench::seconds(start));
        }
        std::sort(times.begin(), times.end());
        const std::string script = std::string(numpyNoise) +
            "times = []\n"
            "for k in range(30):\n"
            "    s0 = time.perf_counter(); gauss(7 + k, 192 * 2048); times.append(time.perf_counter() - s0)\n"
            "print(sorted(times)[len(times) // 2])\n";
        reportRatio("Inflect sampling of 192 x 2,048 values vs NumPy", times[times.size() / 2], referenceSeconds(script), 2);
    }
    vocalith::AppLogger::setMirrorsToConsole(mirrored);
    vocalith::HubConnection::offlineMode = false;
}
