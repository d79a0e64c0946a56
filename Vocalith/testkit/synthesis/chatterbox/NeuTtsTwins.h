#pragma once
// Scripted twins of the NeuTTS models, for exact token lists, long loops and faulty outputs.
//
// The prefill model writes the prompt length P into element 0 of every key-cache layer and l + 1
// into the last element of value-cache layer l. The decode model reads those back from its
// float16 state: while they are there and the fed-back token is the one it asked for, its logits
// peak at speechStart + (step + 1) % 1000 (step = cur_len - P; the prefill's peak is speechStart),
// otherwise at the non-speech id `wrongId`. From step `endFromStep` on the end token is on top.
// The codec's sample j is code[j / 480] / 65536.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace vocalith::test {

enum class NeuTtsFault {
    none,
    prefillLacksCaches,  // no "kv_v"
    keyCacheShort,       // "kv_k" one value short
    stateShort,          // state buffer "kv_v_27" one value short
    logitsShort,         // decode "logits" not reaching the end token
    decodeLacksLogits,
    stridedOutputs,      // "logits_last", "logits" and "audio" padded (every other storage element)
    audioFloat16,
    audioInt32,
};

struct NeuTtsTwinSpec {
    std::int64_t vocabulary = 1400;
    std::int64_t speechStart = 300;
    std::int64_t endToken = 259;
    int endFromStep = 10;  // negative: never
    NeuTtsFault fault = NeuTtsFault::none;
};

inline constexpr std::int64_t wrongId = 1;

struct NeuTtsTwinCalls {
    std::atomic<int> prefill{0};
    std::atomic<int> decode{0};
    std::atomic<int> codec{0};
    std::atomic<std::int64_t> codecCodes{0};  // n of the last codec call
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> decodeStarts;  // when each decode call began
};

// The three model folders ("LM-Prefill-T768-M2048-fp16.mlmodelc", "LM-Decode-M2048-fp16-stateful.mlmodelc",
// "NeuCodec-Decoder-fp16.mlmodelc") in `folder`; the returned counters count their calls.
std::shared_ptr<NeuTtsTwinCalls> writeNeuTtsTwins(const std::filesystem::path& folder, const NeuTtsTwinSpec& spec = {});

}  // namespace vocalith::test
