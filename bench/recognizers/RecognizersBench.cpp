// Run: build/bench/recognizers/bench_recognizers [minutes [canary|argmax|timestamps|cohere-mel|cohere-generation]]
//   1. Canary over an hour of value-coded speech (a token every 0.64 s) on scripted stand-ins of
//      the real shapes (1024-wide frames and states, 16,384 logits): the time outside the models,
//      from the prediction-time counter, against the audio's duration (goal: at least 1,000x).
//   2. The per-frame argmax with the CTC collapse over an hour of float16 logits (60 ms frames,
//      25,000 values each, in blocks of 1,800 frames), against NumPy's argmax of the same block
//      (Vocalith/recognition/recognizers/tests/recognizers_reference.py, run by /usr/bin/python3 or $PYTHON).
//   3. The Paraformer timestamp builder over an hour of audio, against the NumPy transcription of
//      the same arithmetic; both must give the same segments.
//   4. The Cohere front end over 35 s windows and over the whole audio, against the NumPy/SciPy
//      reference of the same recipe (Vocalith/recognition/recognizers/tests/cohere_mel_reference.py) on one
//      thread (goal: at least 10x, over a window and over the hour), with FFTW's own transforms of the
//      same frames beside each (over the hour a third of ours); both must agree within 5e-4 (the tests
//      hold 1e-4 on their inputs).
//      Both are timed in CPU seconds, warm (ours after a first call, the reference's second call
//      in its process), in alternating rounds; the ratio is of the median rounds, each round
//      printed with the load average.
//   5. Cohere generation on zero-cost stand-ins of the real shapes (16 float16 caches of
//      [1, 8, 108, 128], 16,384 logits): the time outside the decoder, from the prediction-time
//      counter, per generated token (goal: at most 100 us).
// Ratios are printed with their goals; the exit status is 0 when every goal is met. One core.

#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fftw3.h>

#include "Vocalith/audio/FftwPlanner.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "Vocalith/recognition/recognizers/canary/CanaryManager.h"
#include "Vocalith/recognition/recognizers/cohere/CoherePipeline.h"
#include "Vocalith/recognition/recognizers/paraformer/ParaformerTimestamps.h"
#include "Vocalith/testkit/recognition/recognizers/CohereStandIns.h"
#include "Vocalith/testkit/recognition/recognizers/RecognizerStandIns.h"
#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLPredictionTiming;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of the calling thread: on a shared machine the wall clock also counts the waits.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string python() { return std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3"; }

// Runs the reference; its first output line is the seconds it took (negative when it failed).
double runReference(const std::string& arguments, const fs::path& dir) {
    const auto out = dir / "seconds.txt";
    const std::string command = python() + " " + REFERENCE_SCRIPT + " " + arguments + " > " + out.string();
    if (std::system(command.c_str()) != 0) return -1;
    double seconds = -1;
    std::ifstream(out) >> seconds;
    return seconds;
}

template <class T>
void writeRaw(const fs::path& file, const std::vector<T>& values) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(values.data()),
                                                static_cast<std::streamsize>(values.size() * sizeof(T)));
}

bool canaryOverhead(double seconds) {
    testsupport::TempDir dir{"bench-canary"};
    testkit::CanaryStandIns standIns;
    standIns.prefix = "bench-canary";
    standIns.vocabularySize = 16384;
    standIns.zeroCost = true;
    standIns.registerAll();
    standIns.writeModelSet(dir / "set", "int4", testkit::wordVocabularyJson(16384));
    CanaryManager manager(CanaryModels::load(dir / "set", CanaryPrecision::int4),
                          {CanaryConfig::promptEnTranscribePnc.begin(), CanaryConfig::promptEnTranscribePnc.end()});
    // A token every eight 80 ms frames, cycling through 5..4004.
    const auto frames = static_cast<std::int64_t>(seconds / 0.08);
    std::vector<std::int64_t> tokens(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f) tokens[static_cast<std::size_t>(f)] = 5 + (f / 8) % 4000;
    const auto audio = testkit::valueCodedAudio(tokens, 1280);

    MLPredictionTiming::reset();
    MLPredictionTiming::setEnabled(true);
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    const auto text = manager.transcribe(audio);
    const double cpu = threadSeconds() - cpuStart;
    const double total = secondsSince(start);
    const double model = std::chrono::duration<double>(MLPredictionTiming::total()).count();
    MLPredictionTiming::setEnabled(false);
    // The model time is wall time; taken off the thread's CPU time it leaves the recognizer's own.
    const double overhead = std::max(cpu - model, 1e-9);
    const double ratio = seconds / overhead;
    std::size_t words = 0;
    for (const char c : text) words += c == 'w';
    std::string expected;
    for (std::int64_t k = 0; k * 8 < frames; ++k) expected += (k ? " w" : "w") + std::to_string(5 + k % 4000);
    const bool exact = text == expected;
    std::printf("Canary, %.0f s of audio in %zu windows, %zu tokens: %.3f s (%.3f s CPU), of which models %.3f s\n",
                seconds, CanaryManager::windows(static_cast<std::int64_t>(audio.size())).size(), words, total, cpu, model);
    std::printf("  exact tokens: %s; overhead alone: %.3f s CPU (%.3f s wall), %.0fx real time (goal >= 1000x) %s\n",
                exact ? "yes" : "NO", overhead, total - model, ratio, ratio >= 1000 && exact ? "ok" : "MISSED");
    return ratio >= 1000 && exact;
}

bool argmaxAgainstNumPy(double seconds, const fs::path& dir) {
    constexpr std::int64_t block = 1800, vocabulary = 25000;
    const auto frames = static_cast<std::int64_t>(seconds / 0.06);
    const auto repeats = static_cast<int>((frames + block - 1) / block);
    auto logits = MLMultiArray::make({1, block, vocabulary}, MLMultiArrayDataType::float16);
    auto* halves = logits->data<platform::ml::Float16>();
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // Peaky rows: mostly the blank, a token for a frame or two in between.
    for (std::int64_t t = 0; t < block; ++t) {
        const auto winner = random() % 3 == 0 ? std::int64_t(random() % vocabulary) : 0;
        for (std::int64_t v = 0; v < vocabulary; ++v)
            halves[t * vocabulary + v] = platform::ml::floatToHalf(noise(random) + (v == winner ? 12.0f : 0.0f));
    }
    std::vector<platform::ml::Float16> raw(halves, halves + block * vocabulary);
    writeRaw(dir / "logits.f16", raw);

    std::vector<std::int64_t> collapsed;
    const auto start = Clock::now();
    for (int r = 0; r < repeats; ++r) collapsed = ctcCollapse(frameArgmax(*logits, block), 0);
    const double ours = secondsSince(start);
    const double reference = runReference("argmax " + (dir / "logits.f16").string() + " " + std::to_string(block) + " " +
                                              std::to_string(vocabulary) + " " + std::to_string(repeats) + " " +
                                              (dir / "ids.i64").string(),
                                          dir);
    std::vector<std::int64_t> theirs(collapsed.size() + 1);
    std::ifstream in(dir / "ids.i64", std::ios::binary);
    in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size() * sizeof(std::int64_t)));
    theirs.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int64_t));
    const bool same = theirs == collapsed;
    std::printf("frameArgmax + CTC collapse, %d x %lld frames of %lld float16 values: ours %.3f s, NumPy %.3f s\n", repeats,
                static_cast<long long>(block), static_cast<long long>(vocabulary), ours, reference);
    if (reference < 0) {
        std::printf("  NumPy reference failed to run\n");
        return false;
    }
    const double ratio = reference / ours;
    std::printf("  same ids: %s; ratio NumPy / ours: %.2f (goal >= 1) %s\n", same ? "yes" : "NO", ratio,
                ratio >= 1 && same ? "ok" : "MISSED");
    return same && ratio >= 1;
}

bool timestampsAgainstNumPy(double seconds, const fs::path& dir) {
    // Speech-like audio: 0.4 s voiced bursts of noise and 0.2 s of near-silence; a token every
    // four 60 ms frames; every fifth piece ends in "@@".
    const auto samples = static_cast<std::size_t>(seconds * 16000);
    std::vector<float> audio(samples);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::size_t i = 0; i < samples; ++i) audio[i] = uniform(random) * ((i % 9600) < 6400 ? 0.3f : 0.002f);
    const auto frames = static_cast<std::size_t>(seconds / 0.06);
    std::vector<float> alphas(frames);
    for (auto& a : alphas) a = 0.2f + 0.1f * (uniform(random) + 1.0f) / 2.0f;
    std::vector<std::string> pieces;
    std::string listing;
    for (std::size_t k = 0; k < frames / 4; ++k) {
        pieces.push_back((k % 5 == 4 ? "\u2581p" : "\u2581w") + std::to_string(k % 997) + (k % 5 == 3 ? "@@" : ""));
        listing += pieces.back() + "\n";
    }
    writeRaw(dir / "alphas.f32", alphas);
    writeRaw(dir / "audio.f32", audio);
    std::ofstream(dir / "pieces.txt", std::ios::binary) << listing;

    const auto start = Clock::now();
    const auto segments = paraformerTimestamps(pieces, alphas, audio);
    const double ours = secondsSince(start);
    const double reference = runReference("timestamps " + (dir / "alphas.f32").string() + " " +
                                              (dir / "audio.f32").string() + " " + (dir / "pieces.txt").string() + " " +
                                              (dir / "segments.txt").string(),
                                          dir);
    std::ifstream in(dir / "segments.txt");
    std::size_t count = 0, differing = 0;
    double start_ = 0, end_ = 0;
    std::string text;
    while (in >> start_ >> end_ >> text) {
        if (count >= segments.size() || text != segments[count].text || std::fabs(start_ - segments[count].startTime) > 1e-5 ||
            std::fabs(end_ - segments[count].endTime) > 1e-5) {
            if (differing++ == 0 && count < segments.size())
                std::printf("  first difference, segment %zu: NumPy %.6f %.6f %s, ours %.6f %.6f %s\n", count, start_, end_,
                            text.c_str(), segments[count].startTime, segments[count].endTime, segments[count].text.c_str());
        }
        ++count;
    }
    const bool same = count == segments.size() && differing == 0;
    std::printf("Paraformer timestamps, %.0f s of audio, %zu pieces, %zu segments: ours %.3f s, NumPy %.3f s\n", seconds,
                pieces.size(), segments.size(), ours, reference);
    if (reference < 0) {
        std::printf("  NumPy reference failed to run\n");
        return false;
    }
    const double ratio = reference / ours;
    std::printf("  same segments: %s (%zu of %zu differ); ratio NumPy / ours: %.1f (goal >= 1) %s\n", same ? "yes" : "NO",
                differing, count, ratio, ratio >= 1 && same ? "ok" : "MISSED");
    return same && ratio >= 1;
}

// Runs the Cohere front end's reference on one thread; "valid seconds" on its output.
bool runMelReference(const CohereMelSpectrogram::Config& c, const fs::path& audio, const fs::path& out, int repeats,
                     double& seconds) {
    const auto text = out.parent_path() / "mel-reference.txt";
    std::ostringstream command;
    command << "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 " << python() << " " << COHERE_MEL_SCRIPT << " " << c.sampleRate
            << " " << c.winLength << " " << c.hopLength << " " << c.nMels << " " << c.fMin << " " << c.fMax << " "
            << c.preemph << " " << c.magPower << " " << c.logZeroGuard << " " << c.cmvnEpsilon << " " << audio.string()
            << " " << out.string() << " " << repeats << " > " << text.string();
    if (std::system(command.str().c_str()) != 0) return false;
    std::int64_t valid = 0;
    std::ifstream(text) >> valid >> seconds;
    return true;
}

double largestDifference(const CohereMelSpectrogram::Output& ours, const fs::path& reference) {
    std::ifstream in(reference, std::ios::binary);
    const std::size_t frames = ours.mel.frames();
    std::vector<float> row(frames);
    double worst = 0;
    for (const auto band : ours.mel) {
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(frames * sizeof(float)))) return INFINITY;
        for (std::size_t t = 0; t < frames; ++t) worst = std::max(worst, double(std::fabs(band[t] - row[t])));
    }
    return worst;
}

// Kernel time of the calling thread: on this machine mostly the clearing of fresh pages.
double threadKernelSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

double loadAverage() {
    double load = -1;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

// The floor under the front end: FFTW's transforms of every frame alone, the front end's plan (a
// complex transform of half the FFT size, its real transform split by the front end itself) on
// one reused buffer, in CPU seconds (best of three).
double cohereTransformsAlone(std::int64_t nFFT, std::int64_t frames) {
    const int n = static_cast<int>(nFFT / 2);
    fftwf_complex* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_plan plan;
    {
        std::lock_guard lock(fftwPlannerMutex());
        plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    double best = INFINITY, keep = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < n; ++i) {
            in[i][0] = float(std::sin(0.1 * 2 * i));
            in[i][1] = float(std::sin(0.1 * (2 * i + 1)));
        }
        const double start = threadSeconds();
        for (std::int64_t t = 0; t < frames; ++t) {
            fftwf_execute_dft(plan, in, out);
            keep += out[t % n][0];
        }
        best = std::min(best, threadSeconds() - start);
    }
    {
        std::lock_guard lock(fftwPlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);
    return std::isfinite(keep) ? best : INFINITY;
}

bool cohereFrontEnd(double seconds, const fs::path& dir) {
    const CohereMelSpectrogram mel(testkit::cohereTestMelConfig());
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0.0f, 0.05f);
    std::vector<float> audio(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.3f * std::sin(0.05f * float(i % 320000) + 0.00001f * float(i % 777)) + hiss(random);
    bool met = true;
    struct Run {
        const char* what;
        std::size_t samples;
        int rounds;
        double goal;
    };
    for (const auto& run : {Run{"one 35 s window", 560000, 5, 10}, Run{"the whole audio", audio.size(), 3, 10}}) {
        const std::vector<float> part(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(std::min(run.samples, audio.size())));
        writeRaw(dir / "cohere-audio.f32", part);
        std::printf("Cohere front end, %s (%.0f s):\n", run.what, double(part.size()) / 16000);
        // Both sides warm, each round of ours reusing the memory its last round freed: ours computes
        // once before its rounds, and the reference computes twice in its process and counts the
        // faster, the second, which reuses its first's memory as ours does. The sides take turns,
        // round by round, so that a change in the machine's load reaches both; each figure is its
        // median round.
        std::vector<double> ours, reference;
        bool ran = true;
        CohereMelSpectrogram::Output output = mel.compute(part);
        for (int r = 0; r < run.rounds; ++r) {
            output = {};
            const double ourLoad = loadAverage();
            const double start = threadSeconds(), kernelStart = threadKernelSeconds();
            output = mel.compute(part);
            const double ourSeconds = threadSeconds() - start, ourKernel = threadKernelSeconds() - kernelStart;
            const double referenceLoad = loadAverage();
            double referenceSeconds = -1;
            ran = runMelReference(mel.config(), dir / "cohere-audio.f32", dir / "cohere-mel.f32", 2, referenceSeconds) && ran;
            std::printf("  round %d: ours %.4f s, %.4f s of it in the kernel (load %.1f); NumPy/SciPy %.4f s (load %.1f); "
                        "ratio %.1f\n",
                        r + 1, ourSeconds, ourKernel, ourLoad, referenceSeconds, referenceLoad, referenceSeconds / ourSeconds);
            ours.push_back(ourSeconds);
            if (referenceSeconds >= 0) reference.push_back(referenceSeconds);
        }
        const double difference = ran ? largestDifference(output, dir / "cohere-mel.f32") : INFINITY;
        const double ourMedian = bench::spread(ours).median;
        const double referenceMedian = reference.empty() ? INFINITY : bench::spread(reference).median;
        const double ratio = referenceMedian / ourMedian;
        // Over an hour of varied audio a few deep dips (a band 3 deviations below its mean) carry
        // the single-precision FFT's rounding, relative to the frame's loudest bin, into 1e-4.
        const bool ok = ran && difference < 5e-4 && ratio >= run.goal;
        const double audioSeconds = double(part.size()) / 16000;
        std::printf("  %zu frames; median of %d alternating rounds, both warm: ours %.4f s, NumPy/SciPy %.4f s; "
                    "per audio second ours %.1f us, NumPy/SciPy %.1f us\n",
                    output.mel.frames(), run.rounds, ourMedian, referenceMedian, ourMedian / audioSeconds * 1e6,
                    referenceMedian / audioSeconds * 1e6);
        const double transforms = cohereTransformsAlone(mel.nFFT(), output.validFrames);
        std::printf("  FFTW's %lld-point transforms of the %lld frames alone (the same plan, one reused buffer): %.4f s; "
                    "ours %.2fx that\n",
                    static_cast<long long>(mel.nFFT() / 2), static_cast<long long>(output.validFrames), transforms,
                    ourMedian / transforms);
        std::printf("  largest difference %.2g (goal < 5e-4); ratio NumPy / ours: %.1f (goal >= %.0f) %s\n", difference,
                    ratio, run.goal, ok ? "ok" : "MISSED");
        met = met && ok;
    }
    return met;
}

bool cohereGeneration() {
    testsupport::TempDir dir{"bench-cohere"};
    testkit::CohereStandIns standIns;
    standIns.prefix = "bench-cohere";
    standIns.zeroCost = true;
    standIns.registerAll();
    standIns.writeModelSet(dir / "set", testkit::cohereVocabularyJson(), true, false);
    const auto models = CoherePipeline::loadModels(dir / "set", dir / "set", dir / "set", CoherePipeline::DecoderVariant::v2,
                                                   platform::ml::MLComputeUnits::cpuOnly);
    const CoherePipeline pipeline(std::make_shared<const CohereMelSpectrogram>(testkit::cohereTestMelConfig()));
    const auto hidden = MLMultiArray::make({1, 438, 1280}, MLMultiArrayDataType::float32);
    constexpr int generations = 40;
    std::size_t tokens = 0;
    MLPredictionTiming::reset();
    MLPredictionTiming::setEnabled(true);
    const double cpuStart = threadSeconds();
    for (int g = 0; g < generations; ++g)
        tokens += pipeline.generate(hidden, 438, CohereAsrConfig::Language::english, 200, 3, *models.decoder, true, 1.1f).size();
    const double cpu = threadSeconds() - cpuStart;
    const double model = std::chrono::duration<double>(MLPredictionTiming::total()).count();
    MLPredictionTiming::setEnabled(false);
    const double perToken = std::max(cpu - model, 0.0) / double(tokens) * 1e6;
    const bool ok = tokens == std::size_t(generations) * 99 && perToken <= 100;
    std::printf("Cohere generation, %d windows, %zu tokens (108 decoder calls each): %.3f s CPU, of which decoder %.3f s\n",
                generations, tokens, cpu, model);
    std::printf("  overhead per generated token: %.1f us (goal <= 100 us) %s\n", perToken, ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    const double seconds = 60.0 * (argc > 1 ? std::atof(argv[1]) : 60.0);
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* part) { return only.empty() || only == part; };
    testsupport::TempDir dir{"bench-recognizers"};
    bool met = true;
    if (runs("canary")) met = canaryOverhead(seconds) && met;
    if (runs("argmax")) met = argmaxAgainstNumPy(seconds, dir.path()) && met;
    if (runs("timestamps")) met = timestampsAgainstNumPy(seconds, dir.path()) && met;
    if (runs("cohere-mel")) met = cohereFrontEnd(seconds, dir.path()) && met;
    if (runs("cohere-generation")) met = cohereGeneration() && met;
    return met ? 0 : 1;
}
