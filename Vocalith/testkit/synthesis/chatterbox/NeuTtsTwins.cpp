/*
 * Registers three scripts under a fresh name, then writes the model folders that refer to them.
 * The prefill leaves marks in the caches, which the caller has to carry into the decode states;
 * the decode derives its step from them and checks both the marks and the token fed back. A
 * mistake in the loop therefore shows as a wrong token, not as an exception. Faults in lengths,
 * strides and absence mostly act in the scripts, those in audio type and state shape in the
 * declarations.
 */
#include "Vocalith/testkit/synthesis/chatterbox/NeuTtsTwins.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::test {

namespace {

namespace ml = platform::ml;
using Type = ml::MLMultiArrayDataType;

constexpr std::int64_t layers = 28;
// Elements in one layer's key or value cache, 1,048,576, which must equal the product of the
// declared state shape {4, 2048, 128}.
constexpr std::int64_t block = 4 * 2048 * 128;

// An array whose logical element i lies at storage element 2i: read in storage order, every
// other value is padding.
std::shared_ptr<ml::MLMultiArray> padded(std::vector<std::int64_t> shape, Type type) {
    std::int64_t count = 1;
    for (auto d : shape) count *= d;
    // Room for twice the elements, zero-filled, so logits that are not set stay 0. The deleter
    // passed to make() frees it.
    void* memory = std::calloc(static_cast<std::size_t>(2 * count), ml::elementSize(type));
    auto strides = ml::contiguousStrides(shape);
    // A shape of {1, 1400} has contiguous strides {1400, 1}, which become {2800, 2}.
    for (auto& s : strides) s *= 2;
    auto array = ml::MLMultiArray::make(memory, std::move(shape), type, std::move(strides), [](void* p) { std::free(p); });
    // Padding that a storage-order reader would take for values.
    for (std::int64_t i = 0; i < count; ++i) static_cast<unsigned char*>(memory)[(2 * i + 1) * ml::elementSize(type)] = 0x7b;
    return array;
}

std::shared_ptr<ml::MLMultiArray> logitsArray(ml::ScriptedCall& call, const std::string& name,
                                              const NeuTtsTwinSpec& spec, std::int64_t vocabulary) {
    if (spec.fault == NeuTtsFault::stridedOutputs) {
        auto array = padded({1, vocabulary}, Type::float32);
        call.setOutput(name, array);
        return array;
    }
    return call.output(name, {1, vocabulary});
}

}  // namespace

std::shared_ptr<NeuTtsTwinCalls> writeNeuTtsTwins(const std::filesystem::path& folder, const NeuTtsTwinSpec& spec) {
    static std::atomic<int> serial{0};
    // The serial number keeps twins written by several calls in one process apart, each with its
    // own spec and counters.
    const std::string tag = "neutts-twin-" + std::to_string(serial++);
    auto calls = std::make_shared<NeuTtsTwinCalls>();
    const std::int64_t vocabulary = spec.vocabulary;
    // Ending the logits at endToken leaves ids 0 to 258 by default, so the end token 259 just
    // misses. The speech ids from 300 are cut off too, which is why the decode tests each peak
    // against this size.
    const std::int64_t decodeVocabulary = spec.fault == NeuTtsFault::logitsShort ? spec.endToken : vocabulary;

    ml::registerScriptedModel(tag + "-prefill", [spec, calls, vocabulary](ml::ScriptedCall& call) {
        ++calls->prefill;
        const auto promptLength = static_cast<std::int64_t>(call.input("input_len")[0]);
        auto logits = logitsArray(call, "logits_last", spec, vocabulary);
        logits->setValue(spec.speechStart, 10.0);
        // The missing value is the last of layer 27, so all the marks at layer starts are still
        // written.
        const std::int64_t keyCount = layers * block - (spec.fault == NeuTtsFault::keyCacheShort ? 1 : 0);
        auto kvK = call.output("kv_k", {keyCount});
        for (std::int64_t l = 0; l < layers && l * block < keyCount; ++l) kvK->setValue(l * block, double(promptLength));
        if (spec.fault == NeuTtsFault::prefillLacksCaches) {
            call.leaveOut("kv_v");
            return;
        }
        auto kvV = call.output("kv_v", {layers * block});
        for (std::int64_t l = 0; l < layers; ++l) kvV->setValue(l * block + block - 1, double(l + 1));
    });

    ml::registerScriptedModel(tag + "-decode", [spec, calls, decodeVocabulary](ml::ScriptedCall& call) {
        ++calls->decode;
        {
            const std::lock_guard lock(calls->mutex);
            calls->decodeStarts.push_back(std::chrono::steady_clock::now());
        }
        if (spec.fault == NeuTtsFault::decodeLacksLogits) {
            call.leaveOut("logits");
            return;
        }
        // A state that was not filled reads 0 here, which already counts as not transferred.
        // Prompt lengths up to 768 pass through float16 unchanged.
        const auto base = static_cast<std::int64_t>(call.state("kv_k_0")[0]);
        bool transferred = base > 0;
        for (std::int64_t l = 0; l < layers && transferred; ++l) {
            auto& key = call.state("kv_k_" + std::to_string(l));
            auto& value = call.state("kv_v_" + std::to_string(l));
            transferred = key[0] == double(base) && value[value.count() - 1] == double(l + 1);
        }
        const auto step = static_cast<std::int64_t>(call.input("cur_len")[0]) - base;
        const auto token = static_cast<std::int64_t>(call.input("input_ids")[0]);
        // With a prompt of 20 and a cur_len of 23, step is 3: token 303 must come in and 304 gets
        // the peak. At step 999 token 1299 comes in and the peak wraps to 300.
        const bool chained = token == spec.speechStart + step % 1000;
        auto logits = logitsArray(call, "logits", spec, decodeVocabulary);
        const std::int64_t peak = transferred && chained ? spec.speechStart + (step + 1) % 1000 : wrongId;
        if (peak < decodeVocabulary) logits->setValue(peak, 10.0);
        // The value 20 beats the speech peak of 10, which stays in place. By default, taking the
        // top id gives 300 from the prefill, 301 to 310 from steps 0 to 9, then the end token at
        // step 10.
        if (spec.endFromStep >= 0 && step >= spec.endFromStep && spec.endToken < decodeVocabulary)
            logits->setValue(spec.endToken, 20.0);
    });

    ml::registerScriptedModel(tag + "-codec", [spec, calls](ml::ScriptedCall& call) {
        ++calls->codec;
        const auto& codes = call.input("codes");
        const std::int64_t n = codes.shape()[1];
        calls->codecCodes = n;
        const std::vector<std::int64_t> shape{1, n * 480};
        auto audio = spec.fault == NeuTtsFault::stridedOutputs ? padded(shape, Type::float32) : call.output("audio", shape);
        if (spec.fault == NeuTtsFault::stridedOutputs) call.setOutput("audio", audio);
        // Three codes give 1440 samples, and samples 960 to 1439 carry the third. Dividing by a
        // power of two keeps the code exactly recoverable from a float32 sample.
        for (std::int64_t j = 0; j < n * 480; ++j) audio->setValue(j, codes[j / 480] / 65536.0);
    });

    const Type audioType = spec.fault == NeuTtsFault::audioFloat16 ? Type::float16
                           : spec.fault == NeuTtsFault::audioInt32 ? Type::int32
                                                                   : Type::float32;
    // The outputs are declared with open lengths (-1), so the script can choose a short one.
    ml::writeScriptedModel(folder / "LM-Prefill-T768-M2048-fp16.mlmodelc", tag + "-prefill",
          {{"input_ids", Type::int32, {1, 768}}, {"input_len", Type::int32, {1}}},
          {{"logits_last", Type::float32, {1, -1}}, {"kv_k", Type::float32, {-1}}, {"kv_v", Type::float32, {-1}}});
    std::vector<ml::MLFeatureSpec> states;
    for (const char* kind : {"kv_k_", "kv_v_"})
        for (std::int64_t l = 0; l < layers; ++l) {
            // Only the last dimension of the last value state shrinks, leaving 4 * 2048 * 127 =
            // 1,040,384 elements where a full block has 1,048,576.
            const bool shortOne = spec.fault == NeuTtsFault::stateShort && kind[3] == 'v' && l == layers - 1;
            states.emplace_back(kind + std::to_string(l), Type::float16,
                                std::vector<std::int64_t>{4, 2048, shortOne ? 127 : 128});
        }
    ml::writeScriptedModel(folder / "LM-Decode-M2048-fp16-stateful.mlmodelc", tag + "-decode",
          {{"input_ids", Type::int32, {1, 1}}, {"cur_len", Type::int32, {1}}}, {{"logits", Type::float32, {1, -1}}},
          std::move(states));
    ml::writeScriptedModel(folder / "NeuCodec-Decoder-fp16.mlmodelc", tag + "-codec", {{"codes", Type::int32, {1, -1}}},
          {{"audio", audioType, {1, -1}}});
    return calls;
}

}  // namespace vocalith::test
