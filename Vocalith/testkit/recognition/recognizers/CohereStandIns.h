#pragma once
// Stand-ins for the Cohere model set, run by the model layer's scripted backend.
//
// Encoder: "input_features" [1, 128, 3500], "feature_length" [1] -> "hidden_states" [1, 438, 1280]:
//   element [0, j, 0] of encoder frame j is 1 + the loudest band of mel frame 8j, or 0 when that
//   frame is flat (all bands equal: padding).
// Decoder (cache-external, the 21 inputs): writes the fed token into every cache at
//   "position_id", reads the history back from the caches at the positions its self-mask opens,
//   and answers from the encoder frames its cross mask opens: after the 10-token prompt, the g-th
//   generated token is the g-th steady run of encoder frames (3 frames or more), as 100 + (band /
//   16) (6 for flat frames), then the end token 3. A history that is not the prompt followed by
//   the answers so far (an unthreaded cache, a wrong mask or position) answers 2 instead.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vocalith/recognition/recognizers/cohere/CohereFrontEnd.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

struct CohereStandInLog {
    std::mutex mutex;
    std::vector<std::int64_t> featureLengths;   // per encoder call
    std::vector<std::int64_t> selfMaskLengths;  // last dimension of "attention_mask" per decoder call
    std::vector<std::int64_t> openCrossFrames;  // zeros of "cross_attention_mask" per decoder call
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> fed;              // "input_id" per decoder call
};

struct CohereStandIns {
    std::string prefix = "cohere-stand-in";
    platform::ml::MLMultiArrayDataType cacheType = platform::ml::MLMultiArrayDataType::float16;
    bool omitLogits = false;          // the decoder declares no "logits"
    std::int64_t omitCacheLayer = -1;  // the decoder declares no "v_cache_<i>_out" for this layer
    bool cacheExternal = true;        // false: no "k_cache_0" input
    bool omitHiddenStates = false;    // the encoder answers "last_hidden" in place of "hidden_states"
    // Answers a fixed token cycle 100 + (step % 7), never the end, with outputs kept from call to
    // call and the caches handed back as they came: the decoder costs next to nothing (benchmark).
    bool zeroCost = false;
    std::shared_ptr<CohereStandInLog> log = std::make_shared<CohereStandInLog>();

    void registerAll() const;
    // cohere_encoder.mlmodelc, the decoder of each variant asked for, and vocab.json.
    void writeModelSet(const std::filesystem::path& folder, const std::string& vocabularyJson, bool v2 = true,
                       bool v1 = true) const;
};

// The front end configuration the tests use: 25 ms Hann window in 512, power spectrum.
CohereMelSpectrogram::Config cohereTestMelConfig();

// One tone per entry, `seconds` long, at the peak of mel band 16 * bucket + 8 of `mel`: the
// decoder stand-in answers 100 + bucket for it.
std::vector<float> cohereToneAudio(const CohereMelSpectrogram& mel, const std::vector<std::int64_t>& buckets,
                                   double seconds = 1.0);

// {"0": "<unk>", ..., "3": "<|endoftext|>", "100": "▁b0", ..., "107": "▁b7", "6": "▁flat"}.
std::string cohereVocabularyJson();

}  // namespace vocalith::testkit
