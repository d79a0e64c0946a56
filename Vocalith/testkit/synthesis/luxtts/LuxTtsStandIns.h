#pragma once
// Stand-ins for the LuxTTS models, run by the model layer's scripted backend, with the real
// feature names, types and shapes:
//
//   TextEncoder  "tokens" int32 [1, 256], "padding_mask" [1, 256] -> "token_embeds" [1, 256, 100]
//   FmDecoder    "t" [1], "x" [1, 1024, 100], "text_condition" [1, 1024, 100],
//                "speech_condition" [1, 1024, 100], "guidance_scale" [1], "padding_mask" [1, 1024]
//                -> "v" [1, 1024, 100]
//   Vocoder282   "mel" [1, 100, 282] -> "audio" [1, 144384]
//   Vocoder555   "mel" [1, 100, 555] -> "audio" [1, 284160]
//
// Outputs encode inputs:
//   token_embeds row r: [0] the token id of slot r, [1] r, [2] the padding mask of slot r (1 marks
//                the pad slot and the slots after it); the other elements 0.
//   v            elementwise: −0.5·x + 0.25·text_condition + 0.1·speech_condition + t·guidance_scale/8,
//                times (1 − padding_mask of the row).
//   audio        sample i: tanh(mel[0][i % 100][i / 512] / 20), so frame f's samples read its bands.
// A vocoder gap script may silence stretches of a call's output (for the pause analysis).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit {

inline constexpr std::int64_t luxTtsVocoder282Samples = 282 * 512;
inline constexpr std::int64_t luxTtsVocoder555Samples = 555 * 512;

// Shared by the scripts of one prefix; every member may be used while a synthesis runs.
struct LuxTtsStandInControl {
    std::atomic<std::int64_t> encoderCalls{0}, decoderCalls{0}, vocoderCalls{0};
    // The call with this index (from 0, counted per model kind) throws; -1: none.
    std::atomic<std::int64_t> failEncoderAt{-1}, failDecoderAt{-1}, failVocoderAt{-1};
    // The models write nothing beyond what the shapes need, the vocoders a fixed waveform: for
    // timing the host's work.
    std::atomic<bool> zeroCost{false};

    // Sample ranges [begin, end) that vocoder call `call` (from 0) leaves silent.
    using GapScript = std::function<std::vector<std::pair<std::int64_t, std::int64_t>>(std::int64_t call)>;
    void setGapScript(GapScript script);
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps(std::int64_t call) const;
    // Runs at the start of every decoder call (after the failure check), e.g. to hold it.
    void setOnDecoder(std::function<void()> hook);
    void onDecoder() const;
    // Sees every call of every model ("TextEncoder", "FmDecoder", "Vocoder") after its output was
    // written: its inputs and that output (null when left out).
    using Observer = std::function<void(const std::string& model, const platform::ml::ScriptedCall& call,
                                        const platform::ml::MLMultiArray* output)>;
    void setObserver(Observer observer);
    void observe(const std::string& model, const platform::ml::ScriptedCall& call,
                 const platform::ml::MLMultiArray* output) const;

private:
    mutable std::mutex mutex_;
    GapScript gapScript_;
    std::function<void()> onDecoder_;
    Observer observer_;
};

// Registers "<prefix>-text-encoder", "-fm-decoder", "-vocoder282" and "-vocoder555".
struct LuxTtsStandInScripts {
    std::string prefix = "luxtts";
    std::shared_ptr<LuxTtsStandInControl> control = std::make_shared<LuxTtsStandInControl>();

    void registerAll() const;
};

struct LuxTtsRepositoryOptions {
    std::vector<std::string> variants{"gpu", "ane"};
    std::set<std::string> omitFiles;    // relative paths left out, e.g. "ane/FmDecoder.mlmodelc"
    std::set<std::string> brokenFiles;  // model folders whose manifest names an unknown backend
    std::set<std::string> omitOutputs;  // "token_embeds", "v" or "audio": declared as "<name>_unused"
    bool narrowEmbeddings = false;      // "token_embeds" [1, 256, 64]
    bool integerAudio = false;          // "audio" int32
    std::string tokens;                 // tokens.txt; empty: the front end's test vocabulary
};

// The repository's files below `folder` (the folder "luxtts" of a models folder, or the tree a
// fake hub publishes): per variant "<variant>/TextEncoder.mlmodelc" and "<variant>/FmDecoder.mlmodelc",
// "vocoder/Vocoder282.mlmodelc", "vocoder/Vocoder555.mlmodelc", "tokens.txt" and "config.json".
void writeLuxTtsRepository(const std::filesystem::path& folder, const LuxTtsStandInScripts& scripts,
                           const LuxTtsRepositoryOptions& options = {});

}  // namespace vocalith::testkit
