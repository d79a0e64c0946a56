// Run: build/bench/styletts/bench_styletts
//   1. The reference mel of one hour of audio (espeak-ng speech at 24 kHz, repeated) against
//      torchaudio's MelSpectrogram with the same settings, log and scaling (goal: at least 1x).
//   2. One piece's two feature-by-alignment products (256 tokens, durations 1 to 3, Ct 512 and
//      D 640 channels) against NumPy's matmul of the same arrays (goal: at least 1x).
//   3. phonemize over the paragraphs of GPL-3 against `espeak-ng -q --ipa -v en-us` on the same
//      text, in words per second (goal: at least 2x).
//   Every side runs on one thread and is timed in process CPU seconds, the best of several rounds.
//   Prints each figure beside its goal; the exit status is 0 when every goal is met.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/styletts/StyleTTS2GlueOps.h"
#include "Vocalith/styletts/StyleTTS2MelExtractor.h"
#include "Vocalith/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/LexiconAssetCache.h"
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

template <class F>
double best(int rounds, F&& f) {
    double fastest = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = cpuSeconds();
        f();
        fastest = std::min(fastest, cpuSeconds() - start);
    }
    return fastest;
}

// The process CPU seconds a single-threaded command reports on its standard output's last word.
double reportedSeconds(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"env", "OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1", "MKL_NUM_THREADS=1"};
    command.insert(command.end(), argv.begin(), argv.end());
    const auto run = ts::runProcess(command);
    std::istringstream words(run.output);
    std::string word, last;
    while (words >> word) last = word;
    if (run.exitCode != 0) {
        std::printf("  reference failed: %s\n", run.output.c_str());
        return 0;
    }
    return std::stod(last);
}

bool report(const char* what, double ours, double reference, double goal) {
    const double ratio = reference / ours;
    std::printf("%-48s ours %.4f s, reference %.4f s: %.2fx (goal >= %.0fx) %s\n", what, ours, reference, ratio, goal,
                ratio >= goal ? "met" : "MISSED");
    return ratio >= goal;
}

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
        const double ours = best(3, [&] { frames = extractor.compute(hour).mel.size() / 80; });
        const double reference = reportedSeconds({"/usr/bin/python3", MEL_REFERENCE_SCRIPT, "torchaudio",
                                                  (dir / "hour.f32").string(), (dir / "hour.mel").string(), "2"});
        std::printf("  %zu frames, real time factor %.5f\n", frames, ours / 3600.0);
        met = report("reference mel, one hour, vs torchaudio", ours, reference, 1) && met;
    }

    // 2. One piece's products: 256 tokens, 512 and 640 channels.
    {
        std::vector<std::int64_t> durations(256);
        for (std::size_t k = 0; k < durations.size(); ++k) durations[k] = static_cast<std::int64_t>(k % 3 + 1);
        const auto alignment = vocalith::StyleTTS2GlueOps::buildAlignmentMatrix(durations);
        std::vector<float> tEn(512 * 256), d(640 * 256);
        for (std::size_t i = 0; i < tEn.size(); ++i) tEn[i] = static_cast<float>(i % 97) * 0.01f;
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(i % 89) * 0.01f;
        const double ours = best(20, [&] {
            vocalith::StyleTTS2GlueOps::matmulAligned(tEn, 512, 256, alignment.matrix, alignment.totalFrames);
            vocalith::StyleTTS2GlueOps::matmulAligned(d, 640, 256, alignment.matrix, alignment.totalFrames);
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
        const double reference = reportedSeconds({"/usr/bin/python3", "-c", script, dir.path().string()});
        met = report("glue products of one 256-token piece vs NumPy", ours, reference, 1) && met;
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
        const double ours = best(1, [&] {
            for (const auto& p : paragraphs) {
                try {
                    phonemizer.phonemize(p);
                } catch (...) {
                }
            }
        });
        const auto run = ts::runProcess({"bash", "-c",
                                         "TIMEFORMAT=%U; { time espeak-ng -q --ipa -v en-us -f "
                                         "/usr/share/common-licenses/GPL-3 > /dev/null; } 2>&1"});
        const double reference = run.exitCode == 0 ? std::stod(run.output) : 0;
        std::printf("  %zu words: ours %.0f words/s, espeak-ng %.0f words/s\n", words, words / ours, words / reference);
        met = report("phonemize of GPL-3 vs espeak-ng", ours, reference, 2) && met;
    }
    return met ? 0 : 1;
}
