#pragma once
// Stand-ins for the English Nemotron model set, with the real names, shapes and types:
//
//   encoder        "mel" [1, 128, N], "mel_length" [1], "cache_channel" [1, 24, 70, 1024],
//                  "cache_time" [1, 24, 1024, 8], "cache_len" [1]
//                  -> "encoded" [1, 1024, T], "cache_channel_out", "cache_time_out", "cache_len_out"
//   decoder        "token" [1, 1], "token_length" [1], "h_in"/"c_in" [2, 1, 640]
//                  -> "decoder_out" [1, 640, 1], "h_out", "c_out"
//   joint          "encoder" [1, 1024, 1], "decoder" [1, 640, 1] -> "logits" [1, 1, 1, 1025]
//   decoder_joint  "token", "token_length", "h_in", "c_in", "encoder" -> "logits", "h_out", "c_out"
//
// Outputs encode inputs. The encoder makes T = (N - 9) / 8 frames; frame t reads the input's mel
// column 9 + 8t + 4 and holds in its first elements:
//   [code]         the token whose tone is loudest in that column (tone k: 250 Hz x k), 0 for silence;
//   [chunkCount]   the length cache it was given (it returns that plus one);
//   [cacheMismatch] 1 when the input's first 8 columns are not the last 8 columns of the previous
//                  call's input (carried in element 0 of the time cache): the pre-encode cache
//                  was not the previous chunk's last mel frames;
//   [frameIndex]   t.
// The decoder puts the fed token in "decoder_out", adds 1 to every hidden-state element and puts
// the token in every cell-state element. The joint's logits peak at the frame's code when it
// differs from the last token, else at the blank 1024. The zero encoder answers zeros only.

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

#include "Vocalith/recognition/nemotron/NemotronChunkSize.h"
#include "platform/ml/MLMultiArray.h"

namespace vocalith::testkit {

inline constexpr std::int64_t nemotronEncoderWidth = 1024;
inline constexpr std::int64_t nemotronDecoderWidth = 640;
inline constexpr std::int64_t nemotronMelBands = 128;
inline constexpr std::int64_t nemotronBlank = 1024;
inline constexpr std::int64_t nemotronPreEncodeCache = 9;

struct NemotronFrameElement {
    static constexpr std::int64_t code = 0, chunkCount = 1, cacheMismatch = 2, frameIndex = 3;
};

// Mel frames of new audio per chunk of each size (224, 112, 56).
std::int64_t nemotronChunkMelFrames(NemotronChunkSize size);

// The token whose tone is loudest in encoder frame `frame` of an encoder input "mel" [1, 128, N]
// (its middle mel column after the pre-encode cache), 0 for silence.
std::int64_t nemotronToneCode(const platform::ml::MLMultiArray& mel, std::int64_t frame);

struct NemotronEncoderCall {
    std::int64_t melFrames = 0;
    std::int64_t melLength = 0;
    std::int64_t chunkCount = 0;
    bool cacheMismatch = false;
    std::vector<std::int64_t> codes;
};

// Shared by the scripts of one prefix; every member is safe to use while a recognizer runs.
struct NemotronStandInControl {
    std::atomic<std::int64_t> encoderCalls{0}, decoderCalls{0}, jointCalls{0}, fusedCalls{0};
    // The call with this index (0-based, counted over that model's calls) throws; -1: none.
    std::atomic<std::int64_t> failEncoderAt{-1}, failDecoderAt{-1}, failJointAt{-1}, failFusedAt{-1};
    // The encoder skips the mel analysis and the cache copies: for timing the pipeline.
    std::atomic<bool> zeroCost{false};
    // Encoder frames per call instead of (N - 9) / 8; -1: the rule.
    std::atomic<std::int64_t> encoderFrames{-1};

    // Consulted by the joint (and the fused model) before its own rule: (frame, last token) ->
    // the logits, or none for the rule's answer.
    using LogitsRule = std::function<std::optional<std::vector<float>>(const float* frame, std::int64_t lastToken)>;
    void setLogitsRule(LogitsRule rule);
    std::optional<std::vector<float>> logitsOverride(const float* frame, std::int64_t lastToken) const;
    // Runs at the start of every encoder call (after the failure check), e.g. to hold it.
    void setOnEncoder(std::function<void()> hook);
    void onEncoder() const;

    std::vector<NemotronEncoderCall> encoderLog() const;
    // The "token" of every decoder or fused call, in order.
    std::vector<std::int64_t> tokenLog() const;
    void record(NemotronEncoderCall call);
    void recordToken(std::int64_t token);

private:
    mutable std::mutex mutex_;
    LogitsRule rule_;
    std::function<void()> onEncoder_;
    std::vector<NemotronEncoderCall> encoderLog_;
    std::vector<std::int64_t> tokens_;
};

// Logits of the stand-in vocabulary (1025 values) with one peak.
std::vector<float> nemotronPeak(std::int64_t token);

// Registers "<prefix>-encoder", "-zero-encoder", "-decoder", "-joint" and "-fused".
struct NemotronStandInScripts {
    std::string prefix = "nemotron";
    std::shared_ptr<NemotronStandInControl> control = std::make_shared<NemotronStandInControl>();

    void registerAll() const;
};

struct NemotronModelSetOptions {
    bool fused = false;                 // also "decoder_joint.mlmodelc"
    bool metadata = true;               // "metadata.json" of the chunk size
    bool zeroEncoder = false;           // the encoder answers zeros
    // Also "preprocessor.mlmodelc", which the recognizer never loads: the published repository
    // holds it, and the download asks for every file of the registry's list.
    bool preprocessor = false;
    std::set<std::string> omitOutputs;  // outputs left out of the manifests, e.g. "h_out"
    std::set<std::string> omitFiles;    // files left out, e.g. "joint.mlmodelc"
    std::string metadataJson;           // empty: the chunk size's
};

// A model folder of the chunk size: the compiled folders, "tokenizer.json" and "metadata.json".
void writeNemotronModelFolder(const std::filesystem::path& folder, const NemotronStandInScripts& scripts,
                              NemotronChunkSize size, const NemotronModelSetOptions& options = {});
std::string nemotronMetadataJson(NemotronChunkSize size);

// Tokens 1 ... 30 are the words "w1" ... "w30" (each opens with the word-boundary marker).
std::map<std::int64_t, std::string> nemotronVocabulary();

}  // namespace vocalith::testkit
