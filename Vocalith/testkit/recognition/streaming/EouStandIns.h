#pragma once
// Stand-ins for the end-of-utterance model set, with the real names, shapes and types:
//
//   streaming_encoder  "audio_signal" [1, 128, F], "audio_length" [1], "pre_cache" [1, 128, P],
//                      "cache_last_channel" [17, 1, 70, 512], "cache_last_time" [17, 1, 512, 8],
//                      "cache_last_channel_len" [1]
//                      -> "encoded_output" [1, 512, T], "new_pre_cache", "new_cache_last_channel",
//                         "new_cache_last_time", "new_cache_last_channel_len"
//   decoder            "targets" [1, 1], "target_length" [1], "h_in"/"c_in" [1, 1, 640]
//                      -> "decoder" [1, 640, U], "h_out", "c_out"
//   joint_decision     "encoder_step" [1, 512, 1], "decoder_step" [1, 640, 1] -> "token_id" [1, 1, 1]
//   fused              "targets", "h_in", "c_in", "encoder_step" -> "token_id", "h_out", "c_out"
//
// Outputs encode inputs. The encoder makes T = F / 4 frames (F = 17) or F / 8 (F = 64, 129); frame
// t reads mel column t x step + step / 2 and holds in its hidden elements:
//   [code]        the token whose tone dominates that column (tone k: 250 Hz x k), 0 for silence;
//   [eouMark]     1 on a silent frame right after speech (the last decoded frame of the previous
//                 chunk counts: its code travels in element 0 of the time cache), and on frame 0
//                 of the chunk after one whose decoded frames held speech and ended silent
//                 (element 1 of the time cache), so that every pause is reported by a chunk
//                 without words;
//   [chunkCount]  the length cache it was given (it returns that plus one);
//   [preCacheSum] the sum of the pre-cache it was given (it returns the chunk's last P columns);
//   [frameIndex]  t.
// The decoder puts the fed token in every step of "decoder" (earlier steps of U > 1 hold -1), adds
// 1 to every hidden-state element and puts the token in every cell-state element. The joint emits
// the frame's code when it differs from the last token, the end-of-utterance token 1024 on a
// marked frame, else the blank 1026.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/recognition/streaming/StreamingChunkSize.h"
#include "Vocalith/testkit/recognition/streaming/ScriptedOutputs.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

inline constexpr std::int64_t eouEncoderWidth = 512;
inline constexpr std::int64_t eouDecoderWidth = 640;
inline constexpr std::int64_t eouMelBands = 128;
inline constexpr std::int64_t eouBlank = 1026;
inline constexpr std::int64_t eouToken = 1024;
// A column counts as speech when its loudest token band is above this log-mel value.
inline constexpr float eouSpeechFloor = -9.0f;

enum EouFrameElement : std::int64_t { code = 0, eouMark = 1, chunkCount = 2, preCacheSum = 3, frameIndex = 4 };

// The tone band of each token 1 ... 30 under the recognizer's mel front end: its filterbank's
// strongest band at the tone's frequency.
const std::vector<std::int64_t>& eouTokenBands();

// What one encoder call was given and gave.
struct EouEncoderCall {
    std::int64_t melFrames = 0;
    std::int64_t audioLength = 0;
    std::int64_t chunkCount = 0;
    double preCacheIn = 0;
    double preCacheOut = 0;
    std::vector<std::int64_t> codes;
};

// Shared by the scripts of one prefix; every member is safe to use while a recognizer runs. The
// joint (and the fused model) consults the joint rule before its own.
struct EouStandInControl : scripted::JointControl {
    std::atomic<std::int64_t> encoderCalls{0}, decoderCalls{0}, jointCalls{0}, fusedCalls{0};
    // The call with this index (0-based, counted over that model's calls) throws; -1: none.
    std::atomic<std::int64_t> failEncoderAt{-1}, failDecoderAt{-1}, failJointAt{-1}, failFusedAt{-1};
    // Steps U of the decoder's output.
    std::atomic<std::int64_t> decoderSteps{1};
    // No mel analysis and no cache copies: the encoder answers silence, for timing the pipeline.
    std::atomic<bool> zeroCost{false};
    // The encoder writes its channel and time caches into three arrays of its own in turn instead
    // of new ones, so that a long run does not allocate megabytes per chunk. Only for callers that
    // keep no more than the newest two caches and retry no chunk.
    std::atomic<bool> recycleCaches{false};

    std::vector<EouEncoderCall> encoderLog() const;

    void record(EouEncoderCall call);
    // The next of the three recycled arrays of this shape.
    std::shared_ptr<platform::ml::MLMultiArray> recycled(const std::vector<std::int64_t>& shape);

private:
    mutable std::mutex mutex_;
    std::vector<EouEncoderCall> encoderLog_;
    std::map<std::vector<std::int64_t>, std::pair<std::size_t, std::vector<std::shared_ptr<platform::ml::MLMultiArray>>>>
        recycled_;
};

// Registers "<prefix>-encoder", "-decoder", "-joint" and "-fused" with the model layer.
struct EouStandInScripts {
    std::string prefix = "eou";
    std::shared_ptr<EouStandInControl> control = std::make_shared<EouStandInControl>();

    void registerAll() const;
};

struct EouModelSetOptions {
    bool fused = false;              // also "decoder_joint_decision_fused.mlmodelc"
    std::set<std::string> omitOutputs;  // outputs left out of the manifests, e.g. "h_out"
    std::string vocabularyJson;      // empty: eouVocabularyJson()
};

// A model folder of the chunk size: the three (or four) compiled folders and "vocab.json".
void writeEouModelFolder(const std::filesystem::path& folder, const EouStandInScripts& scripts,
                         StreamingChunkSize chunkSize, const EouModelSetOptions& options = {});

// Tokens 1 ... 24 are the words "w1" ... "w24" (each opens with the word-boundary marker); 1024 is
// "<EOU>".
std::map<std::int64_t, std::string> eouVocabulary();
std::string eouVocabularyJson(const std::map<std::int64_t, std::string>& vocabulary = eouVocabulary());

}  // namespace vocalith::testkit
