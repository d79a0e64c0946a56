#pragma once
// Stand-ins for the two Paradee bundles, run by the model layer's scripted backend, with the real
// bundle names, feature names and widths:
//
//   ParadeeText      "input_ids" i32 [1, T] -> "duration" [1, T], "d" [1, 224, T], "asr_tok" [1, 512, T]
//   ParadeeAcoustic  "en" [1, 224, F], "asr" [1, 512, F], "noise" [1, 1, N] -> "audio" [1, N]
//
// Outputs encode inputs: token id k lasts ((k mod 7) + 1) / 2 frames at speed 1 (0.5 to 4, halves
// included, so ties show the rounding); "d" holds id + 1000 c in channel c and "asr_tok"
// id + 1000 c + 0.5; the audio is the noise plus frame f's "en" channel 0 over 1000, plus
// ("asr" channel 511 − "en" channel 223 − 288000.5), which is 0 when every channel of a frame came
// from the same token. So each frame's 600 samples are noise + id / 1000.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

// The stand-in text model's duration of a token id.
float paradeeStandInDuration(std::int32_t id);

// What can go wrong in a stand-in set. The element types are also those the bundles declare, so
// bundles written for them (writeParadeeBundles) must be given the same faults.
struct ParadeeStandInFaults {
    platform::ml::MLMultiArrayDataType durationType = platform::ml::MLMultiArrayDataType::float32;
    platform::ml::MLMultiArrayDataType audioType = platform::ml::MLMultiArrayDataType::float32;
    bool extraDColumn = false;   // "d" is [1, 224, T + 1]
    bool paddedStrides = false;  // "d" and "asr_tok" with padded rows, "audio" every second element
    bool flatAudio = false;      // "audio" is [N]
    bool shortAudio = false;     // "audio" holds N − 1 values
    bool textFails = false;      // the text model's prediction throws
    std::vector<float> durations;  // when set, the text model's "duration" values, repeated to T
};

// What the stand-ins were given, and hooks. Shared by both bundles of one prefix.
class ParadeeRecorder {
public:
    ParadeeStandInFaults faults;           // set before the models run
    std::atomic<bool> zeroCost{false};     // outputs of the right shapes, nothing written: benchmarks
    std::function<void()> onAcoustic;      // called after each acoustic prediction

    void recordIds(std::vector<std::int32_t> ids);
    std::vector<std::vector<std::int32_t>> textCalls() const;
    std::size_t acousticCalls() const { return acousticCalls_; }
    void countAcoustic() { ++acousticCalls_; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::int32_t>> textCalls_;
    std::atomic<std::size_t> acousticCalls_{0};
};

// Registers "<prefix>-ParadeeText" and "<prefix>-ParadeeAcoustic", recording into `recorder` (kept
// alive by the caller for as long as the models may run).
void registerParadeeScripts(const std::string& prefix, ParadeeRecorder& recorder);

// "ParadeeText.mlmodelc", "ParadeeAcoustic.mlmodelc" and the Kokoro English stand-in "vocab.json"
// in `folder`; the bundles declare the element types and "audio" shape of `faults`.
void writeParadeeBundles(const std::filesystem::path& folder, const std::string& prefix,
                         const ParadeeStandInFaults& faults = {});

}  // namespace vocalith::testkit
