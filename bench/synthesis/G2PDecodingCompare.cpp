// Greedy decoding of the English grapheme-to-phoneme model, one core, in one run:
//   on the TorchScript stand-ins, G2PModel::phonemize against python3-torch stepping the same
//   stand-ins with the same inputs, 8- and 20-letter words, words/s (goal >= 1.5x; the phonemes
//   must be equal);
//   on zero-cost scripted twins, the time outside model calls (the model layer's prediction-time
//   counter) per model call, against the model layer's own overhead per call of a zero-cost model
//   (goal: at most 1x), measured word by word in turn, each the best of three rounds.
// usage: g2p_decoding_compare [work folder]  (exit 1 when a result differs from its reference)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "bench/BenchTiming.h"

namespace fs = std::filesystem;
namespace ml = platform::ml;
using bench::Clock;
using bench::seconds;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> words(std::size_t letters, std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> out(count);
    for (auto& w : out)
        for (std::size_t i = 0; i < letters; ++i) w += static_cast<char>('a' + rng() % 26);
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string s;
    for (const auto& p : pieces) s += p + " ";
    return s;
}

// The stand-ins' decoding by python3-torch: the same input ids, positions and causal mask, the
// last row's greedy choice, the same end and step limit. Prints words/s, then one line per word.
const char* kReference = R"PY(
import json, sys, time, torch
torch.set_num_threads(1)
folder, word_file = sys.argv[1], sys.argv[2]
vocab = json.load(open(folder + "/g2p_vocab.json", encoding="utf-8"))
g2i = vocab["grapheme_to_id"]
i2p = {int(k): v for k, v in vocab["id_to_phoneme"].items() if k.isdigit() and isinstance(v, str)}
bos, eos, unk = vocab.get("bos_token_id", 1), vocab.get("eos_token_id", 2), vocab.get("unk_token_id", 3)
encoder = torch.jit.load(folder + "/G2PEncoder.mlmodelc/model.pt")
decoder = torch.jit.load(folder + "/G2PDecoder.mlmodelc/model.pt")
words = open(word_file, encoding="utf-8").read().split()
out = []
start = time.perf_counter()
with torch.inference_mode():
    for word in words:
        ids = [bos] + [g2i.get(c, unk) for c in word] + [eos]
        hidden = encoder(torch.tensor([ids], dtype=torch.int32))["encoder_hidden_states"]
        decoded = [bos]
        while len(decoded) - 1 < 64:
            l = len(decoded)
            positions = (torch.arange(l, dtype=torch.int32) + 2).reshape(1, l)
            mask = torch.triu(torch.full([l, l], -10000.0), diagonal=1).reshape(1, l, l)
            logits = decoder(torch.tensor([decoded], dtype=torch.int32), hidden, positions, mask)["logits"]
            nxt = int(torch.argmax(logits[0, l - 1]).item())
            if nxt == eos:
                break
            decoded.append(nxt)
        out.append(" ".join(i2p[i] for i in decoded if i not in (0, bos, eos, unk) and i in i2p))
elapsed = time.perf_counter() - start
print(len(words) / elapsed)
for line in out:
    print(line)
)PY";

void link(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directory_symlink(from, to);
}

// Zero-cost twins that answer as the TorchScript stand-ins do: the encoder copies the input ids,
// the decoder gives letter k's phoneme id (letter id + 40) at step k, then the end id.
void writeZeroCostTwins(const fs::path& folder) {
    using Type = ml::MLMultiArrayDataType;
    ml::registerScriptedModel("bench-g2p-encoder", [](ml::ScriptedCall& call) {
        const auto& ids = call.input("input_ids");
        auto out = call.output("encoder_hidden_states", {1, ids.shape()[1], 1});
        for (std::int64_t i = 0; i < ids.count(); ++i) out->setValue(i, ids[i]);
    });
    ml::registerScriptedModel("bench-g2p-decoder", [](ml::ScriptedCall& call) {
        const auto rows = call.input("decoder_input_ids").shape()[1];
        const auto& hidden = call.input("encoder_hidden_states");
        const std::int64_t k = rows - 1, n = hidden.shape()[1];
        std::int64_t answer = 2;
        if (k + 1 < n - 1) {
            const auto g = static_cast<std::int64_t>(hidden[k + 1]);
            answer = g >= 10 ? g + 40 : g;
        }
        auto logits = call.output("logits", {1, rows, 100});
        logits->setValue({0, rows - 1, answer}, 1.0);
    });
    ml::writeScriptedModel(folder / "G2PEncoder.mlmodelc", "bench-g2p-encoder", {{"input_ids", Type::int32, {1, -1}}},
                  {{"encoder_hidden_states", Type::float32, {1, -1, 1}}});
    ml::writeScriptedModel(folder / "G2PDecoder.mlmodelc", "bench-g2p-decoder",
                  {{"decoder_input_ids", Type::int32, {1, -1}},
                   {"encoder_hidden_states", Type::float32, {1, -1, 1}},
                   {"position_ids", Type::int32, {1, -1}},
                   {"causal_mask", Type::float32, {1, -1, -1}}},
                  {{"logits", Type::float32, {1, -1, -1}}});
}

struct Run {
    double wordsPerSecond = 0;
    std::vector<std::string> phonemes;
    long calls = 0;
};

Run decode(const std::vector<std::string>& list) {
    vocalith::G2PModel model;
    model.loadModels();
    model.phonemize(list.front());  // the first calls choose the model's threads
    Run run;
    const auto start = Clock::now();
    for (const auto& w : list) {
        const auto phonemes = model.phonemize(w);
        run.phonemes.push_back(phonemes ? joined(*phonemes) : "");
        run.calls += 2 + static_cast<long>(w.size());  // encoder, one step per letter, the end step
    }
    run.wordsPerSecond = static_cast<double>(list.size()) / seconds(start);
    return run;
}

int torchRows(const fs::path& work, const fs::path& standIns) {
    int status = 0;
    const fs::path script = work / "reference.py";
    std::ofstream(script) << kReference;
    for (const std::size_t letters : {8u, 20u}) {
        const auto list = words(letters, letters == 8 ? 300 : 150, 17 + static_cast<unsigned>(letters));
        std::ofstream(work / "words.txt") << joined(list);
        // Ours and the reference take turns, round by round, on this process's core, so that a change
        // in the machine's load reaches both; each side's figure is its median round, and every
        // round's readings are compared.
        const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + standIns.string() +
                                    "' '" + (work / "words.txt").string() + "' > '" + (work / "reference.txt").string() + "'";
        constexpr int kRounds = 5;
        std::vector<double> ours, theirs;
        std::size_t differing = 0;
        for (int round = 0; round < kRounds; ++round) {
            const Run mine = decode(list);
            if (std::system(command.c_str()) != 0) throw std::runtime_error("the python3-torch reference failed");
            std::istringstream reference(readAll(work / "reference.txt"));
            std::string line;
            std::getline(reference, line);
            theirs.push_back(std::atof(line.c_str()));
            for (const auto& phonemes : mine.phonemes) {
                std::getline(reference, line);
                if (line + " " != phonemes && !(line.empty() && phonemes.empty())) ++differing;
            }
            ours.push_back(mine.wordsPerSecond);
        }
        if (differing) status = 1;
        const double ourRate = bench::spread(ours).median, theirRate = bench::spread(theirs).median;
        std::printf("greedy decoding, %2zu letters, TorchScript: ours %8.1f words/s  python3-torch %8.1f words/s  "
                    "ratio %.2f  (goal >= 1.5; median of %d alternating rounds)%s\n",
                    letters, ourRate, theirRate, ourRate / theirRate, kRounds, differing ? "  PHONEMES DIFFER" : "");
    }
    return status;
}

void zeroCostRows(const fs::path& twins) {
    // The layer's own cost of a call: a zero-cost model called with inputs of the decoder's size.
    using Type = ml::MLMultiArrayDataType;
    ml::registerScriptedModel("bench-nothing", [](ml::ScriptedCall& call) { call.output("y", {1, 1}); });
    ml::writeScriptedModel(twins / "nothing.mlmodelc", "bench-nothing", {{"x", Type::int32, {1, -1}}},
                  {{"y", Type::float32, {1, -1}}});
    const auto nothing = ml::MLModel::load(twins / "nothing.mlmodelc");
    const auto x = ml::MLMultiArray::make({1, 12}, Type::int32);
    const auto input = vocalith::makeDictionaryFeatureProvider({{"x", x}});

    // Word by word, the decoding of a word and then as many calls of the zero-cost model as the
    // word made: on a shared machine a busy spell then falls on both sides alike, where whole
    // rounds of either would each meet their own. Each figure is the best of three rounds.
    const std::size_t lengths[] = {8, 20};
    std::vector<std::vector<std::string>> lists;
    for (const std::size_t letters : lengths) lists.push_back(words(letters, 20000, 29 + static_cast<unsigned>(letters)));
    std::vector<double> hostPerCall(lists.size(), 1e9), layerPerCall(lists.size(), 1e9);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            vocalith::G2PModel model;
            model.loadModels();
            model.phonemize(lists[i].front());
            double host = 0, layer = 0;
            long calls = 0;
            for (const auto& w : lists[i]) {
                ml::MLPredictionTiming::reset();
                ml::MLPredictionTiming::setEnabled(true);
                auto start = Clock::now();
                (void)model.phonemize(w);
                const double total = seconds(start);
                ml::MLPredictionTiming::setEnabled(false);
                host += total - std::chrono::duration<double>(ml::MLPredictionTiming::total()).count();
                const long made = 2 + static_cast<long>(w.size());  // encoder, one step per letter, the end step
                calls += made;
                start = Clock::now();
                for (long k = 0; k < made; ++k) nothing->prediction(*input);
                layer += seconds(start);
            }
            hostPerCall[i] = std::min(hostPerCall[i], host / static_cast<double>(calls));
            layerPerCall[i] = std::min(layerPerCall[i], layer / static_cast<double>(calls));
        }
    }
    for (std::size_t i = 0; i < lists.size(); ++i)
        std::printf("greedy decoding, %2zu letters, zero-cost twins: outside model calls %.2f us per call, the layer's "
                    "own overhead %.2f us per call, ratio %.2f  (goal <= 1; interleaved word by word, best of 3 rounds)\n",
                    lengths[i], hostPerCall[i] * 1e6, layerPerCall[i] * 1e6, hostPerCall[i] / layerPerCall[i]);
}

}  // namespace

int main(int argc, char** argv) {
    // One core for the whole run, the first of those the benchmark was given; the reference, a
    // child, runs on the same core after it.
    cpu_set_t given, one;
    ::sched_getaffinity(0, sizeof given, &given);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &one);
            break;
        }
    ::sched_setaffinity(0, sizeof one, &one);

    // A folder of this run's own by default: another run beside it would clear a shared one.
    const bool ownWork = argc <= 1;
    const fs::path work =
        ownWork ? fs::temp_directory_path() / ("g2p-decoding-compare-" + std::to_string(::getpid())) : fs::path(argv[1]);
    fs::remove_all(work);
    const fs::path cache = work / "cache", kokoro = cache / "vocalith" / "Models" / "kokoro";
    fs::create_directories(kokoro);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::unsetenv("CI");
    int status = 1;
    try {
        ml::registerTorchScriptBackend();
        const fs::path standIns = G2P_STANDINS;
        for (const char* name : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}) {
            if (std::string(name).ends_with(".json"))
                fs::copy_file(standIns / name, kokoro / name, fs::copy_options::overwrite_existing);
            else
                link(standIns / name, kokoro / name);
        }
        status = torchRows(work, standIns);

        for (const char* name : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"}) fs::remove_all(kokoro / name);
        writeZeroCostTwins(kokoro);
        zeroCostRows(work);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        status = 1;
    }
    if (ownWork) fs::remove_all(work);
    return status;
}
