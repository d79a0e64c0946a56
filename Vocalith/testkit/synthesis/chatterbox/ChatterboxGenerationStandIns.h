#pragma once
// Scripted stand-ins of the Chatterbox language models, flow and vocoder, run by the model
// layer's scripted backend at no cost, so that long token loops and every failure can be driven:
//
//   prefill  "inputs_embeds", "input_len" -> "logits" (conditional peak at the id held in element 0
//            of the last filled row, unconditional peak one id further), "align_attn" (multilingual),
//            "kv_k", "kv_v": layer l of the key cache starts with l + 1 and ends with -(l + 1), of
//            the value cache starts with input_len and ends with l.
//   decode   "inputs_embeds", "cur_len", float16 states -> "logits" (peaks as above for element 0
//            of the embedding), "align_attn" (multilingual). It refuses to answer unless its
//            states hold what the prefill gave, so a missed or shifted cache transfer fails.
//   flow     -> "mel": value (c, t) = z(c, t) + tokens[t / 2] / 1000 + c / 100000 for t < 2 token_len,
//            1e6 past it (a poison that the vocoder reports if it arrives).
//   vocoder  -> "audio" of T x 480 samples: sample j = mel(0, j / 480) + noise(0, j) / 1000
//            + phase_vec(1 + j % 8) / 10000.
//
// A test's speech embedding table chains tokens: element 0 of row t names the next token.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

// What the stand-ins were given, call by call.
struct ChatterboxStandInLog {
    std::mutex mutex;
    std::vector<std::int64_t> prefillLengths;  // "input_len"
    std::vector<float> prefillEmbeds;          // the last prefill's "inputs_embeds"
    std::vector<float> decodeSecond;           // element 1 of each decode "inputs_embeds"
    std::vector<std::int64_t> curLens;         // "cur_len" per decode call
    std::vector<float> decodeBatchGap;         // max |batch 0 - batch 1| of the decode embedding (multilingual)
    std::vector<float> flowTokens, flowZ, flowPromptFeat, flowEmbedding;
    std::vector<std::int64_t> flowLengths;     // token_len, prompt_len
    std::vector<float> vocoderMel, vocoderPhases, vocoderNoise;
    bool poisonReachedVocoder = false;
    std::int64_t decodeCalls = 0;
    std::vector<std::chrono::steady_clock::time_point> decodeStarts;  // when each decode call began
    std::function<void()> afterDecode;  // run at the end of each decode call, outside the lock
};

enum class ChatterboxOutputVariant { normal, float16, oneShort, oneLong, missing, int32 };

struct ChatterboxStandInScripts {
    std::string prefix = "chatterbox-stand-in";
    bool nano = false;
    // Decode attention: -1 none (zero rows); otherwise heads 0.5, 1.0, 1.5 at this key on every step.
    std::int64_t attentionKey = -1;
    ChatterboxOutputVariant prefillLogits = ChatterboxOutputVariant::normal;
    ChatterboxOutputVariant prefillAttention = ChatterboxOutputVariant::normal;
    ChatterboxOutputVariant prefillCache = ChatterboxOutputVariant::normal;
    ChatterboxOutputVariant decodeLogits = ChatterboxOutputVariant::normal;
    ChatterboxOutputVariant decodeAttention = ChatterboxOutputVariant::normal;
    bool stateOneShort = false;
    bool checkStates = true;         // off for benchmarks: the decode then costs next to nothing
    ChatterboxOutputVariant mel = ChatterboxOutputVariant::normal;
    ChatterboxOutputVariant audio = ChatterboxOutputVariant::normal;
    std::int64_t audioSamples = -1;  // -1: T x 480
    bool keepVocoderNoise = true;    // copy "noise" into the log (tens of MB)
    std::shared_ptr<ChatterboxStandInLog> log = std::make_shared<ChatterboxStandInLog>();

    void registerAll() const;
    // The compiled folders "prefill.mlmodelc", "decode.mlmodelc", "flow.mlmodelc", "vocoder.mlmodelc"
    // for flow and vocoder buckets N and T.
    void writeModels(const std::filesystem::path& folder, std::int64_t tokenBucket, std::int64_t frameBucket) const;
};

}  // namespace vocalith::testkit
