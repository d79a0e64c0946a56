// Run: build/bench/luxtts/bench_luxtts
//   The mel extractor on a 5 s prompt (espeak-ng speech at 24 kHz, repeated to 120,000
//   samples): a fresh extractor and one extraction, as each synthesis pass makes them, against
//   the NumPy transcription of the same recipe in single precision on one thread (goal: at
//   least 2x). Both are timed in process CPU seconds, the best of several rounds, so that waits on
//   a busy machine count for neither; the extractor's frames are also checked against the
//   transcription in double. The exit status is 0 when the goal is met.

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/luxtts/LuxTtsMelExtractor.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

namespace ts = testsupport;

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Reference {
    bool ran = false;
    double seconds = 0;
    std::vector<double> mel;
};

Reference numpy(const ts::TempDir& dir, const std::vector<float>& audio, int repeats, const char* precision) {
    {
        std::ofstream out(dir / "prompt.f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * sizeof(float)));
    }
    const auto run = ts::runProcess({"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1",
                                     "/usr/bin/python3", MEL_REFERENCE_SCRIPT, (dir / "prompt.f32").string(),
                                     (dir / "mel.f64").string(), std::to_string(repeats), precision});
    Reference r;
    long frames = 0;
    std::istringstream line(run.output);
    if (run.exitCode != 0 || !(line >> frames >> r.seconds)) {
        std::printf("  the NumPy transcription failed: %s\n", run.output.c_str());
        return r;
    }
    const std::string bytes = ts::readFile(dir / "mel.f64");
    r.mel.resize(bytes.size() / sizeof(double));
    std::memcpy(r.mel.data(), bytes.data(), r.mel.size() * sizeof(double));
    r.ran = true;
    return r;
}

}  // namespace

int main() {
    ts::TempDir dir("bench-luxtts");
    auto speech = ts::readWav(ts::makeSpeech(dir / "prompt.wav",
                                             "Thanks everyone for joining. Let us go through the budget, the hiring plan "
                                             "and the launch date before we close.",
                                             24000))
                      .samples;
    std::vector<float> prompt;
    while (prompt.size() < 120000) prompt.insert(prompt.end(), speech.begin(), speech.end());
    prompt.resize(120000);

    constexpr int rounds = 30;
    double ours = 1e300;
    std::vector<std::vector<float>> mel;
    for (int r = 0; r < rounds; ++r) {
        const double start = cpuSeconds();
        vocalith::LuxTtsMelExtractor extractor;
        mel = extractor.extract(prompt);
        ours = std::min(ours, cpuSeconds() - start);
    }
    const Reference single = numpy(dir, prompt, rounds, "float32");
    const Reference exact = numpy(dir, prompt, 1, "float64");
    if (!single.ran || !exact.ran || exact.mel.size() != mel.size() * 100) {
        std::printf("Mel extractor, 5 s prompt: no comparison (the transcription did not run)\n");
        return 1;
    }
    double worst = 0;
    for (std::size_t t = 0; t < mel.size(); ++t) {
        const double* ref = exact.mel.data() + t * 100;
        const double loudest = std::exp(*std::max_element(ref, ref + 100));
        for (int m = 0; m < 100; ++m)
            if (std::exp(ref[m]) >= 1e-3 * loudest) worst = std::max(worst, std::fabs(double(mel[t][m]) - ref[m]));
    }
    const double ratio = single.seconds / ours;
    const bool ok = ratio >= 2 && worst < 1e-4;
    std::printf("Mel extractor, 5 s prompt (120000 samples, %zu frames), best of %d, one thread:\n", mel.size(), rounds);
    std::printf("  ours %.3f ms CPU (a fresh extractor and one extraction); NumPy float32 %.3f ms CPU\n", ours * 1e3,
                single.seconds * 1e3);
    std::printf("  largest difference from the double transcription where a band holds >= 1e-3 of its frame: %.2g\n",
                worst);
    std::printf("  ratio NumPy / ours: %.1f (goal >= 2) %s\n", ratio, ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
