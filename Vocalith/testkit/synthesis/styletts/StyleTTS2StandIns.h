#pragma once
// Stand-ins for the fourteen StyleTTS2 bundles, run by the model layer's scripted backend, with the
// real bundle names, feature names and widths (Ct 512, H 768, C 512, D 640):
//
//   text_encoder      "tokens" i32 [1, N], "input_lengths" i32 [1], "text_mask" [1, N] -> "t_en" [1, 512, N]
//   bert (57/64/128/256) "tokens" i32 [1, L], "attention_mask" i32 [1, L]
//                     -> "bert_dur" [1, L, 768], "d_en" [1, 512, L]
//   ref_encoder       "mel" [1, 1, 80, frames] -> "ref_s" [1, 256]
//   sampler (57/64/128/256) "noise_init" [1, 1, 256], "noises_aux" [4, 1, 1, 256], "embedding" [1, L, 768],
//                     "features" [1, 256] -> "s_pred" [1, 256]
//   duration_predictor "d_en" [1, 512, N], "s" [1, 128], "text_mask" [1, N]
//                     -> "d" [1, N, 640], "duration_logits" [1, N, 50]
//   fused_f0n_har_source "en" [1, 640, F], "s" [1, 128] -> "F0_pred" [1, 2F], "N_pred" [1, 2F],
//                     "har_source" [1, 1, 300F]
//   decoder_pre       "asr" [1, 512, F], "f0_pred" [1, 2F], "n_pred" [1, 2F], "ref" [1, 128]
//                     -> "x_pre" [1, 512, 2F]
//   decoder_upsample  "x_pre" [1, 512, 2F], "ref" [1, 128], "har_source" [1, 1, 300F] -> "waveform" [1, 300F]
//
// Outputs encode inputs: the text encoder, BERT and duration features carry each token's id in
// every channel; token k gets exactly (k mod 3) + 1 frames (that many of its 50 logits at +30, the
// rest −30); F0 and energy carry each frame's "en" value twice, decoder pre each frame's "asr"
// value twice, and the waveform 300 samples of x_pre / 256 per frame, so alignment, shift and tail
// trim can be checked sample by sample. The sampler returns "noise_init" plus the reference style,
// the reference encoder the mel's band means (band i mod 80 at position i).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vocalith::testkit {

// What can go wrong in a stand-in set.
struct StyleTTS2StandInFaults {
    bool thirdDurationOutput = false;  // the duration predictor lists three outputs
    bool shortDEn = false;             // BERT's "d_en" is [1, 512, L − 1]
    bool nanDurationLogits = false;    // the duration logits hold a NaN
    bool shortWaveform = false;        // the decoder gives 51 samples whatever its input
    std::int64_t waveformSamples = -1; // when ≥ 0, the decoder gives that many samples
    bool shortDecoderPre = false;      // "x_pre" holds 512 × 2F − 1 values
    bool shortStyle = false;           // the reference encoder gives 255 values
    std::string failingStage;          // the bundle (name without ".mlmodelc") whose prediction throws
};

// The inputs each stage was given, call by call, and the number of calls. Shared by every stand-in
// of one prefix; safe to read while a synthesis runs.
class StyleTTS2Recorder {
public:
    using Inputs = std::map<std::string, std::vector<float>>;
    void record(const std::string& bundle, Inputs inputs);
    std::vector<Inputs> calls(const std::string& bundle) const;
    std::size_t count(const std::string& bundle) const;
    void clear();

    StyleTTS2StandInFaults faults;  // set before the models run
    std::atomic<bool> zeroCost{false};  // the models write nothing beyond the shapes: for benchmarks

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Inputs>> calls_;
};

// Registers the scripts "<prefix>-<bundle>" for every bundle, recording into `recorder` (kept alive
// by the caller for as long as the models may run).
void registerStyleTTS2Scripts(const std::string& prefix, StyleTTS2Recorder& recorder);

// The fourteen bundles (eight defaults, six bucket bundles) in `folder`, running the scripts of
// `prefix`.
// `omit` names bundles left out; a set whose duration predictor is to give a third output must say
// so here, as its description lists the outputs.
void writeStyleTTS2Bundles(const std::filesystem::path& folder, const std::string& prefix,
                           const std::vector<std::string>& omit = {}, bool thirdDurationOutput = false);

// The samples the stand-ins give for these token ids (before any tail trim by the pipeline).
std::vector<float> expectedStandInWaveform(const std::vector<std::int32_t>& tokenIds);

}  // namespace vocalith::testkit
