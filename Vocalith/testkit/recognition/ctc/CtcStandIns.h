#pragma once
// Stand-ins for the CTC model sets, run by the model layer's scripted backend:
//
//   mel      "audio" [1, 240000] or [240000] (float32 or float16), "audio_length" [1]
//            -> "melspectrogram_features" [1, 1, 1500] (feature f = audio[160 f]), "mel_length" [1]
//   encoder  "melspectrogram_features", "mel_length", "input_1" [1, 1, 1, 1]
//            -> "ctc_head_raw_output" [1, 188, V] and/or "ctc_head_output" [1, V, 1, 188]
//
// Encoder frame t reads the audio sample at 1280 t of its window, x, and answers the logits
// standInLogits(x, V): token round(x) stands out, so audio whose 1280-sample blocks hold token
// ids spells those tokens frame by frame, and the value of x tells which samples a row came from.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vocalith/recognition/ctc/CtcModels.h"

namespace vocalith::testkit {

inline constexpr std::int64_t ctcWindowSamples = 240000;
inline constexpr std::int64_t ctcMelFrames = 1500;
inline constexpr std::int64_t ctcEncoderFrames = 188;
inline constexpr std::int64_t ctcSamplesPerFrame = 1280;

// What the stand-ins were given, call by call.
struct CtcStandInLog {
    std::mutex mutex;
    std::vector<std::int64_t> audioLengths;      // "audio_length" per mel call
    std::vector<std::int64_t> nonZeroPadding;    // samples after audio_length that were not 0, per call
    std::vector<std::int64_t> melLengths;        // "mel_length" per encoder call
    std::vector<double> input1;                  // "input_1" per encoder call (NaN when absent)
};

struct CtcStandInScripts {
    std::string prefix = "ctc-stand-in";
    std::int64_t vocabularySize = 8;  // V: the head's width; the blank is V - 1
    bool rawOutput = true;            // "ctc_head_raw_output" [1, T, V]
    bool softmaxOutput = false;       // "ctc_head_output" [1, V, 1, T], post-softmax
    bool audioTwoDimensional = true;
    bool audioFloat16 = false;
    std::shared_ptr<CtcStandInLog> log = std::make_shared<CtcStandInLog>();

    void registerAll() const;
};

// The raw logits of one frame whose audio value is x: -(v - x)^2 for token v.
std::vector<float> standInLogits(double x, std::int64_t vocabularySize);

// A model-set folder: both bundles, "vocab.json" with ids 0..V-2 ("t<id>" unless given) and,
// when not empty, "tokenizer.json".
void writeCtcModelSet(const std::filesystem::path& folder, const CtcStandInScripts& scripts,
                      const std::map<int, std::string>& vocabulary = {}, const std::string& tokenizerJson = {});

// A "tokenizer.json" of the BPE format with these pieces (id = position) and merges.
std::string bpeTokenizerJson(const std::vector<std::string>& pieces, const std::vector<std::string>& merges);

}  // namespace vocalith::testkit
