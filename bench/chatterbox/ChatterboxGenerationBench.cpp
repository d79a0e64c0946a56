// Run: build/bench/chatterbox/bench_chatterbox_generation
//   The Chatterbox synthesizers' host work (cache transfer, guidance, penalties, sampling,
//   analyzer, noise, fade) on scripted stand-ins of the real shapes whose calls cost next to
//   nothing: the multilingual engine at 100 and 985 decode steps, Nano standard and extended, and
//   NeuTTS's (cache hand-over, top-k sampling over a vocabulary of 115,797, codec output) at 500
//   tokens.
//   Host time is the synthesis's wall time less the time spent in model calls. Each synthesis runs
//   twice on the same models (the Chatterbox ones loaded as their manager's initialize loads them:
//   the decode state's memory mapped then, its time printed apart): the first call, and the call
//   again as a manager's next utterance makes it. Each is set against the NumPy transcription
//   (bench/chatterbox/chatterbox_host_reference.py, run by /usr/bin/python3 or $PYTHON) of the same
//   work, first and repeated in one process. Ours (on models loaded afresh) and the transcription
//   take turns, a round each, and each side's figure is its median round, so that a busy spell of
//   the machine does not fall on one side only. Prints both, the ratio (goal: 3x), the host time per
//   decode step and the 99th percentile of one step, the real-time factor, the peak resident
//   memory, and the synthesis thread's CPU time and page faults. One core.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxArrays.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoSynthesizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxSynthesizer.h"
#include "Vocalith/synthesis/neutts/NeuTtsConstants.h"
#include "Vocalith/synthesis/neutts/NeuTtsPrompt.h"
#include "Vocalith/synthesis/neutts/NeuTtsSynthesizer.h"
#include "Vocalith/testkit/synthesis/chatterbox/ChatterboxGenerationStandIns.h"
#include "Vocalith/testkit/synthesis/chatterbox/NeuTtsTwins.h"
#include "bench/BenchTiming.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLPredictionTiming;

namespace {

ChatterboxTables::Table table(std::int64_t rows, std::int64_t cols) {
    return {rows, cols, std::vector<float>(static_cast<std::size_t>(rows * cols), 0.0f)};
}

// Element 0 of row t names the next token; 6561 (the start) leads to the first.
ChatterboxTables::Table chainTable(std::int64_t rows, std::int64_t hidden, const std::map<int, int>& next) {
    auto t = table(rows, hidden);
    for (std::int64_t r = 0; r < rows; ++r) {
        const auto found = next.find(static_cast<int>(r));
        t.values[static_cast<std::size_t>(r * hidden)] = static_cast<float>(found == next.end() ? 6562 : found->second);
    }
    return t;
}

std::shared_ptr<ChatterboxTables::Voice> voice(std::int64_t c, std::int64_t hidden, std::int64_t p) {
    auto v = std::make_shared<ChatterboxTables::Voice>();
    v->condEmb = table(c, hidden);
    v->promptTokens.assign(static_cast<std::size_t>(p), 3);
    v->promptFeat = table(2 * p, 80);
    v->embedding.assign(192, 0.5f);
    return v;
}

struct Models {
    testsupport::TempDir dir{"chatterbox-bench"};
    std::shared_ptr<platform::ml::MLModel> prefill, decode, flow, vocoder;
    std::shared_ptr<testkit::ChatterboxStandInLog> log;
    Models(bool nano, std::int64_t n, std::int64_t t, const std::string& prefix) {
        testkit::ChatterboxStandInScripts s;
        s.prefix = prefix;
        s.nano = nano;
        s.checkStates = false;
        s.keepVocoderNoise = false;
        s.registerAll();
        s.writeModels(dir.path(), n, t);
        log = s.log;
        prefill = platform::ml::MLModel::load(dir / "prefill.mlmodelc");
        decode = platform::ml::MLModel::load(dir / "decode.mlmodelc");
        flow = platform::ml::MLModel::load(dir / "flow.mlmodelc");
        vocoder = platform::ml::MLModel::load(dir / "vocoder.mlmodelc");
        // As the managers' initialize does: the decode state's memory mapped while the models load.
        const auto start = std::chrono::steady_clock::now();
        chatterboxPrepareDecodeState(*decode);
        stateMemorySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double stateMemorySeconds = 0;
};

// The NumPy transcription's seconds, first run and repeated run.
std::pair<double, double> reference(const std::string& engine, std::int64_t steps, std::int64_t p, std::int64_t n,
                                    std::int64_t t) {
    const char* python = std::getenv("PYTHON") ? std::getenv("PYTHON") : "/usr/bin/python3";
    const std::string command = std::string(python) + " " + REFERENCE_SCRIPT + " " + engine + " " + std::to_string(steps) +
                                " " + std::to_string(p) + " " + std::to_string(n) + " " + std::to_string(t);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::pair<double, double> seconds{-1, -1};
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &seconds.first, &seconds.second) != 2) seconds = {-1, -1};
        ::pclose(pipe);
    }
    return seconds;
}

long peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The 99th percentile of one decode step, host work and model call: the time from one decode
// call to the next.
double p99StepSeconds(const std::vector<std::chrono::steady_clock::time_point>& starts) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < starts.size(); ++i)
        steps.push_back(std::chrono::duration<double>(starts[i] - starts[i - 1]).count());
    if (steps.empty()) return 0;
    const auto at = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) * 99 / 100);
    std::nth_element(steps.begin(), at, steps.end());
    return *at;
}

// A JSON object giving each byte's character its byte as id.
std::string byteVocabulary() {
    std::string vocab = "{";
    const auto chars = bytesToUnicode();
    for (int b = 0; b < 256; ++b) {
        std::string key;
        for (const char ch : chars[static_cast<std::size_t>(b)]) {
            if (ch == '"' || ch == '\\') key += '\\';
            key += ch;
        }
        vocab += (b ? ", \"" : "\"") + key + "\": " + std::to_string(b);
    }
    return vocab + "}";
}

// This thread's CPU seconds and page faults so far.
struct ThreadUsage {
    double cpu = 0;
    long faults = 0;
};

ThreadUsage threadUsage() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

struct Timed {
    ChatterboxSynthesisOutput out;
    double wall = 0, model = 0, p99 = 0;
    ThreadUsage usage;  // of the whole synthesis, model calls included
    const char* lastStage = "vocoder with noise and fade";
};

// Starts the clocks of one synthesis; finish() records them in `run`.
struct RunClock {
    std::chrono::steady_clock::time_point start;
    ThreadUsage usage;
    RunClock() {
        MLPredictionTiming::reset();
        usage = threadUsage();
        start = std::chrono::steady_clock::now();
    }
    void finish(Timed& run) const {
        run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ThreadUsage now = threadUsage();
        run.usage = {now.cpu - usage.cpu, now.faults - usage.faults};
        run.model = std::chrono::duration<double>(MLPredictionTiming::total()).count();
    }
};

void report(const char* name, const Timed& run, double ref) {
    const auto& out = run.out;
    const double wall = run.wall;
    const double model = run.model;
    const double host = wall - model;
    const double audio = static_cast<double>(out.samples.size()) / 24000.0;
    std::printf("%-34s steps %4d  host %.3f s (%.1f us/step)  model calls %.3f s  NumPy %.3f s  ratio %.2fx (goal 3x)  "
                "RTF %.4f  peak RSS %ld MB\n",
                name, out.decodeSteps, host, 1e6 * host / out.decodeSteps, model, ref, ref / host, wall / audio,
                peakMegabytes());
    std::printf("%-34s stages: prefill %.3f s, transfer and inputs %.3f s, decode loop %.3f s (%.1f us/step with "
                "its model calls, p99 %.1f us), flow %.3f s, %s %.3f s\n",
                "", out.prefillSeconds,
                wall - out.prefillSeconds - out.decodeSeconds - out.flowSeconds - out.vocoderSeconds, out.decodeSeconds,
                1e6 * out.decodeSeconds / out.decodeSteps, 1e6 * run.p99, out.flowSeconds, run.lastStage,
                out.vocoderSeconds);
    std::printf("%-34s whole synthesis with its model calls: thread CPU %.3f s, page faults %ld\n", "", run.usage.cpu,
                run.usage.faults);
}

// The synthesis twice on the same models, each timed with its model calls.
template <class Synthesize>
std::pair<Timed, Timed> timedRuns(testkit::ChatterboxStandInLog& log, Synthesize&& synthesize) {
    std::pair<Timed, Timed> runs;
    for (Timed* run : {&runs.first, &runs.second}) {
        log.decodeStarts.clear();
        const RunClock clock;
        run->out = synthesize();
        clock.finish(*run);
        run->p99 = p99StepSeconds(log.decodeStarts);
    }
    return runs;
}

void report(const std::string& name, const std::pair<Timed, Timed>& runs, std::pair<double, double> numpy) {
    report((name + ", first call").c_str(), runs.first, numpy.first);
    report((name + ", again").c_str(), runs.second, numpy.second);
}

void reportLoad(const std::string& name, std::vector<double> stateMemorySeconds) {
    const double first = stateMemorySeconds.front();
    std::printf("%-34s decode state memory mapped while loading: first round %.3f s, median round %.3f s (not in the "
                "rows above)\n",
                name.c_str(), first, bench::spread(stateMemorySeconds).median);
}

constexpr int rounds = 3;

// The run whose host time is the median of the rounds'.
Timed medianRun(const std::vector<Timed>& runs) {
    std::vector<double> hosts;
    for (const Timed& run : runs) hosts.push_back(run.wall - run.model);
    const double median = bench::spread(hosts).median;
    for (const Timed& run : runs)
        if (run.wall - run.model == median) return run;
    return runs.front();
}

// Ours and the reference take turns, a round each: `ours(round)` makes its first and repeated
// call, `reference(first)` the transcription's. Each side's figures are its median rounds.
template <class Ours, class Reference>
std::pair<std::pair<Timed, Timed>, std::pair<double, double>> alternate(Ours&& ours, Reference&& reference) {
    std::vector<Timed> first, again;
    std::vector<double> numpyFirst, numpyAgain;
    for (int round = 0; round < rounds; ++round) {
        auto runs = ours(round);
        const auto numpy = reference(runs.first);
        first.push_back(std::move(runs.first));
        again.push_back(std::move(runs.second));
        numpyFirst.push_back(numpy.first);
        numpyAgain.push_back(numpy.second);
    }
    return {{medianRun(first), medianRun(again)}, {bench::spread(numpyFirst).median, bench::spread(numpyAgain).median}};
}

}  // namespace

int main() {
    std::printf("NumPy's BLAS kernel: %s\n", bench::numpyBlasKernel().c_str());
    MLPredictionTiming::setEnabled(true);
    auto grapheme = [] {
        std::string vocab = R"({"model": {"vocab": {"[UNK]": 2, "a": 10, ".": 40}}, "added_tokens": [{"content": "[en]", "id": 50}]})";
        return std::make_shared<const ChatterboxTokenizer>(ChatterboxTokenizer::fromJson(vocab));
    }();

    // Multilingual: a chain of `steps` - 1 speech tokens then the stop; a voice prompt of 10.
    for (const int steps : {100, 985}) {
        auto tables = std::make_shared<ChatterboxTables>();
        tables->textEmb = table(2454, 1024);
        tables->textPos = table(256, 1024);
        tables->speechPos = table(1024, 1024);
        tables->speechPos.values[0] = -2.0f;
        // 6561 -> 7 minus 2 = 5; then 6563 and 6564 alternate (fed back, never spoken) until the
        // step limit or, for the short run, the stop.
        std::map<int, int> next{{6561, 7}, {5, 6563}, {6563, 6564}, {6564, 6563}};
        if (steps == 100) {
            next = {{6561, 7}};
            for (int i = 0; i < steps - 1; ++i) next[5 + i] = i + 1 < steps - 1 ? 6 + i : 6562;
        }
        tables->speechEmb = chainTable(8194, 1024, next);
        const std::int64_t c = steps == 985 ? 31 : 34;  // 985 steps: L = 38
        std::vector<double> stateMemory;
        const auto [runs, numpy] = alternate(
            [&](int round) {
                const Models m(false, 500, 1000,
                               "bench-multilingual-" + std::to_string(steps) + "-" + std::to_string(round));
                stateMemory.push_back(m.stateMemorySeconds);
                const ChatterboxSynthesizer synthesizer(
                    {m.prefill, m.decode, m.flow, m.vocoder, grapheme, tables, voice(c, 1024, 10)});
                return timedRuns(*m.log,
                                 [&] { return synthesizer.synthesize("a", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 7); });
            },
            [](const Timed& first) { return reference("multilingual", first.out.decodeSteps, 10, 500, 1000); });
        report("multilingual " + std::to_string(steps), runs, numpy);
        reportLoad("multilingual " + std::to_string(steps), stateMemory);
    }

    const auto bytes = std::make_shared<const ChatterboxNanoTokenizer>(
        ChatterboxNanoTokenizer::Files{"vocab.json", byteVocabulary(), "merges.txt", "", "added_tokens.json", "{}"});

    // Nano: 400 speech tokens then the stop, standard and extended capacity.
    for (const ChatterboxNanoOutputCapacity capacity :
         {ChatterboxNanoOutputCapacity(ChatterboxNanoOutputCapacity::standard),
          ChatterboxNanoOutputCapacity(ChatterboxNanoOutputCapacity::extended)}) {
        std::map<int, int> next{{6561, 1}};
        for (int i = 1; i <= 400; ++i) next[i] = i < 400 ? i + 1 : 6562;
        std::vector<double> stateMemory;
        const auto [runs, numpy] = alternate(
            [&](int round) {
                const Models m(true, capacity.flowTokenBucket(), capacity.melFrameBucket(),
                               std::string("bench-nano-") + std::string(capacity.rawValue()) + "-" +
                                   std::to_string(round));
                stateMemory.push_back(m.stateMemorySeconds);
                const ChatterboxNanoSynthesizer synthesizer(
                    {m.prefill, m.decode, m.flow, m.vocoder, capacity, bytes,
                     std::make_shared<const ChatterboxTables::Table>(table(256, 768)),
                     std::make_shared<const ChatterboxTables::Table>(chainTable(6563, 768, next)), voice(34, 768, 10)});
                return timedRuns(*m.log,
                                 [&] { return synthesizer.synthesize("Hi there", 0.8f, 1000, 0.95f, 1.2f, 7); });
            },
            [&](const Timed& first) {
                return reference("nano", first.out.decodeSteps, 10, capacity.flowTokenBucket(),
                                 capacity.melFrameBucket());
            });
        report("nano " + std::string(capacity.rawValue()), runs, numpy);
        reportLoad("nano " + std::string(capacity.rawValue()), stateMemory);
    }
    // NeuTTS: the real vocabulary (50,257 text ids, four special ones, 65,536 speech ids), a
    // prompt of 200 reference codes, 500 speech tokens then the end token; top-k 50.
    {
        constexpr std::int64_t vocabulary = 115797, endToken = 50260, speech0 = 50261;
        const auto [runs, numpy] = alternate(
            [&](int) {
                testsupport::TempDir dir{"neutts-bench"};
                test::NeuTtsTwinSpec spec;
                spec.vocabulary = vocabulary;
                spec.speechStart = speech0;
                spec.endToken = endToken;
                spec.endFromStep = 499;
                const auto calls = test::writeNeuTtsTwins(dir.path(), spec);
                NeuTtsModels models;
                models.prefill = platform::ml::MLModel::load(dir / "LM-Prefill-T768-M2048-fp16.mlmodelc");
                models.decode = platform::ml::MLModel::load(dir / "LM-Decode-M2048-fp16-stateful.mlmodelc");
                models.codec = platform::ml::MLModel::load(dir / "NeuCodec-Decoder-fp16.mlmodelc");
                models.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(NeuTtsBpeTokenizer::fromJson(
                    R"({"model": {"vocab": )" + byteVocabulary() + R"(, "merges": []}, "added_tokens": [)"
                    R"({"content": "<|TEXT_PROMPT_START|>", "id": 50257}, {"content": "<|TEXT_PROMPT_END|>", "id": 50258}, )"
                    R"({"content": "<|SPEECH_GENERATION_START|>", "id": 50259}, )"
                    R"({"content": "<|SPEECH_GENERATION_END|>", "id": 50260}, {"content": "<|speech_0|>", "id": 50261}]})"));
                models.repoDir = dir.path();
                const NeuTtsPrompt::SpeakerReference speakerReference{std::vector<std::int64_t>(200, 7), "Hi there"};
                testsupport::writeFile(dir / "samples/paul.json", speakerReference.encode());
                const NeuTtsSynthesizer synthesizer(models);
                std::pair<Timed, Timed> runs;
                for (Timed* run : {&runs.first, &runs.second}) {
                    calls->decodeStarts.clear();
                    const RunClock clock;
                    const auto out = synthesizer.synthesize("Hello there", "paul", "neutral",
                                                            NeuTtsConstants::temperature, NeuTtsConstants::topK, 7);
                    clock.finish(*run);
                    run->p99 = p99StepSeconds(calls->decodeStarts);
                    run->out.decodeSteps = out.generatedTokenCount;
                    run->out.samples.resize(out.samples.size());
                    run->out.prefillSeconds = out.prefillSeconds;
                    run->out.decodeSeconds = out.decodeSeconds;
                    run->out.vocoderSeconds = out.codecSeconds;
                    run->lastStage = "codec";
                }
                return runs;
            },
            [&](const Timed& first) { return reference("neutts", first.out.decodeSteps, vocabulary, speech0, endToken); });
        report("neutts 500", runs, numpy);
    }
    return 0;
}
