#pragma once
// Stand-ins for the nine Inflect bundles of a variant (C latent channels: 192 micro, 128 nano),
// run by the model layer's scripted backend, with the real names, features and shapes:
//
//   encoder             "tokens" i32 [1, 512], "x_mask" [1, 1, 512]
//                       -> "m_p" [1, C, 512], "logs_p" [1, C, 512], "logw" [1, 1, 512]
//   synthesizer_f<B>    "z_p" [1, C, B], "y_mask" [1, 1, B] -> "audio" [1, 256 B]
//
// Outputs encode inputs: "m_p" carries each token's id in every channel, "logs_p" is the chosen
// constant (0 or −30), "logw" = ln(d − 0.5) with d = (id mod 4) + 1, so the ceiling gives d
// exactly; the synthesizer writes z_p[0][t] / 1024 over frame t's 256 samples. With noise scale 0
// the audio spells the ids frame by frame. make_inflect_standins.py writes the same networks as
// TorchScript.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

// What the stand-ins do beyond the working networks; set before the models run.
struct InflectStandInFaults {
    platform::ml::MLMultiArrayDataType outputType = platform::ml::MLMultiArrayDataType::float32;
    bool paddedOutputs = false;          // every output with padded rows (gaps filled with 999)
    std::string shortOutput;             // this output ("m_p", "logs_p", "logw") one value short
    std::optional<std::vector<float>> logw;  // these values replace "logw"'s first entries
    std::int64_t audioSamples = -1;      // when ≥ 0, "audio" holds this many samples (the pattern continued)
    std::string failingModel;            // "encoder" or "synthesizer": its prediction throws
};

// What each model was given, call by call. Thread-safe.
class InflectRecorder {
public:
    struct SynthesizerCall {
        std::int64_t bucket;
        std::vector<float> z;
        std::vector<float> mask;
    };
    void recordEncoder(std::vector<std::int32_t> tokens);
    void recordSynthesizer(SynthesizerCall call);
    std::vector<std::vector<std::int32_t>> encoderCalls() const;
    std::vector<SynthesizerCall> synthesizerCalls() const;
    void clear();

    InflectStandInFaults faults;
    float logsP = 0;                      // the constant of "logs_p"
    std::atomic<bool> zeroCost{false};    // only the shapes, nothing written or recorded: for benchmarks
    std::function<void()> onEncoder;      // called inside every encoder prediction (before its outputs)

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::int32_t>> encoderCalls_;
    std::vector<SynthesizerCall> synthesizerCalls_;
};

// Registers "<prefix>-encoder" and "<prefix>-synthesizer" for C channels, recording into `recorder`
// (kept alive by the caller while the models may run).
void registerInflectScripts(const std::string& prefix, std::int64_t channels, InflectRecorder& recorder);

// The nine bundles in `folder` running the scripts of `prefix`; `omit` names bundles left out.
void writeInflectBundles(const std::filesystem::path& folder, const std::string& prefix, std::int64_t channels,
                         const std::vector<std::string>& omit = {});

// Frames per token of the stand-in encoder at a speed: ceiling((d − 0.5) / speed).
std::int64_t standInFrames(std::int32_t id, float speed = 1.0f);

// The samples the stand-ins give for these ids at noise scale 0 and speed 1, after the 5 ms edge
// fades (the ids spelled frame by frame, each id / 1024 over 256 samples).
std::vector<float> expectedInflectSamples(const std::vector<std::int32_t>& ids);

}  // namespace vocalith::testkit
