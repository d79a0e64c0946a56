#pragma once
// Stand-ins for the Parakeet model sets, run by the model layer's scripted backend:
//
//   preprocessor  "audio_signal" [1, N], "audio_length" [1] -> "mel" [1, 4, N / 160], "mel_length" [1]
//                 (a fused set's preprocessor gives "encoder" and "encoder_length" itself)
//   encoder       "mel", "mel_length" -> "encoder" [1, H, ceil(T / 8)], "encoder_length" [1]
//   decoder       "targets" [1, 1], "target_length" [1], "h_in"/"c_in" [layers, 1, 640]
//                 -> "decoder" [1, 640, 1], "h_out", "c_out"
//   joint         "encoder_step" [1, H, 1], "decoder_step" [1, 640, 1]
//                 -> "token_id", "token_prob", "duration" (each [1, 1, 1]), optionally "top_k_ids"/"top_k_logits"
//
// Every encoder frame carries its index in hidden element 0, and the decoder's output carries the
// token it was fed in element 0, so the joint knows (frame, last token) and answers from a table.
// The decoder adds 1 to every hidden-state element per step (the count of network runs) and puts
// the fed token into every cell-state element.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

struct JointDecisionScript {
    std::int64_t token = 0;
    float probability = 0.9f;
    std::int32_t durationIndex = 1;
    std::vector<std::int64_t> topKIds = {};  // padded with the blank (logit -1e30) to the model's K
    std::vector<float> topKLogits = {};
};

// Joint decisions keyed by (encoder frame, last token fed to the prediction network). A key
// without an entry answers the entry for (frame, any token), else a blank with duration index 1.
class ScriptedJointTable {
public:
    static constexpr std::int64_t anyToken = INT64_MIN;

    explicit ScriptedJointTable(std::int64_t blankId = 8192) : blankId_(blankId) {}

    ScriptedJointTable& at(std::int64_t frame, std::int64_t lastToken, JointDecisionScript decision);
    ScriptedJointTable& at(std::int64_t frame, JointDecisionScript decision) { return at(frame, anyToken, std::move(decision)); }
    // Every frame without an entry answers this (default: a blank with duration index 1).
    ScriptedJointTable& otherwise(JointDecisionScript decision);
    // Consulted first; an answer of none falls through to the table. A rule may throw to fail
    // the prediction.
    using Rule = std::function<std::optional<JointDecisionScript>(std::int64_t frame, std::int64_t lastToken)>;
    ScriptedJointTable& rule(Rule rule);
    // The joint call with this index (0-based) fails with an error.
    ScriptedJointTable& failAtCall(std::int64_t call);

    JointDecisionScript decide(std::int64_t frame, std::int64_t lastToken);

    std::int64_t blankId() const noexcept { return blankId_; }
    std::int64_t calls() const;
    // (frame, last token) of every joint call, in order.
    std::vector<std::pair<std::int64_t, std::int64_t>> visits() const;

private:
    std::int64_t blankId_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::int64_t, std::int64_t>, JointDecisionScript> table_;
    std::optional<JointDecisionScript> otherwise_;
    Rule rule_;
    std::optional<std::int64_t> failAt_;
    std::vector<std::pair<std::int64_t, std::int64_t>> visits_;
};

// What the front end was given, for checks on length policies.
struct FrontEndLog {
    std::mutex mutex;
    std::vector<std::int64_t> audioLengths;  // "audio_length" per preprocessor call
    std::vector<std::int64_t> melLengths;    // "mel_length" per encoder call
    std::vector<float> lastAudioTail;        // the last preprocessor call's samples from index tailFrom
    std::int64_t tailFrom = 0;
};

// Registers the scripts under `prefix` + "-preprocessor" / "-encoder" / "-decoder" / "-joint".
struct StandInScripts {
    std::string prefix;
    std::shared_ptr<ScriptedJointTable> joint;
    std::shared_ptr<FrontEndLog> frontEnd;
    std::int64_t encoderHiddenSize = 1024;
    std::int64_t topK = 0;       // 0: the joint has no top-K outputs
    std::int64_t decoderLayers = 2;
    bool fusedFrontEnd = false;  // the preprocessor gives the encoder's outputs

    void registerAll() const;
};

// A compiled model folder named `folder` whose manifest runs `script` with these features (and
// state buffers, for a stateful model).
struct StandInFeature {
    std::string name;
    platform::ml::MLMultiArrayDataType dataType;
    std::vector<std::int64_t> shape;
};
void writeScriptedModelFolder(const std::filesystem::path& folder, const std::string& script,
                              const std::vector<StandInFeature>& inputs, const std::vector<StandInFeature>& outputs,
                              const std::vector<StandInFeature>& states = {});

// The call's output `name`, or none when the manifest leaves it out.
std::shared_ptr<platform::ml::MLMultiArray> outputIfDeclared(platform::ml::ScriptedCall& call, const std::string& name,
                                                           std::vector<std::int64_t> shape = {});
// Counts a call of a scripted model and throws when its index (from 0) is the one asked to fail.
void countCallOrFail(std::atomic<std::int64_t>& calls, const std::atomic<std::int64_t>& failAt, const char* what);
// Holds the calling thread for `cost`, as a model's work would (a sleep would free the core): the
// calibrated cost of a benchmark's stand-in call. Nothing for zero or less.
void busyWait(std::chrono::microseconds cost);

// A model-set folder of `version` with the four (or, fused, three) compiled folders under the
// version's file names and the vocabulary file as a JSON object of id to piece. Ids below the
// blank id missing from `vocabulary` are filled with "t<id>" so that loaders that insist on a
// complete vocabulary accept the folder.
void writeParakeetModelSet(const std::filesystem::path& folder, AsrModelVersion version, const StandInScripts& scripts,
                           const AsrVocabulary& vocabulary,
                           ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8);

// Loads such a folder through the model layer into a model set (vocabulary as given).
AsrModels loadStandInModelSet(const std::filesystem::path& folder, AsrModelVersion version,
                              const AsrVocabulary& vocabulary,
                              ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8);

// An encoder output [1, H, T] (or [1, T, H] when `timeMajor`) whose frame t holds t in element 0.
std::shared_ptr<platform::ml::MLMultiArray> makeEncoderOutput(std::int64_t frames, std::int64_t hiddenSize,
                                                              bool timeMajor = false);

}  // namespace vocalith::testkit
