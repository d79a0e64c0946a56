#pragma once
// Stand-ins for the Parakeet Unified model set, with the real names, shapes and types:
//
//   streaming / offline encoder  "mel" [1, 128, F], "mel_length" [1] -> "encoder" [1, D, (F - 1) / 8],
//                                "encoder_length" [1] = ceil(mel_length / 8)
//   decoder                      "targets" [1, 1], "target_length" [1], "h_in"/"c_in" [2, 1, 640]
//                                -> "decoder" [1, 640, 1], "h_out", "c_out"
//   joint decision               "encoder_step" [1, D, 1], "decoder_step" [1, 640, 1]
//                                -> "token_id" [1, 1, 1], "token_prob" [1, 1, 1]
//
// Outputs encode inputs. Encoder frame t holds its window-local index in element 0 and in element 1
// the token whose tone (250 Hz x k) is loudest in its middle mel column, 0 when no tone band
// stands out of the window's normalised features. The decoder carries the fed token in element 0
// of "decoder", adds 1 to every hidden-state element and puts the token in every cell-state
// element. The joint emits the frame's token when it differs from the last token, else the
// blank 1024, with probability 0.9.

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

#include "Vocalith/recognition/streaming/unified/UnifiedConfig.h"
#include "Vocalith/testkit/recognition/streaming/ScriptedOutputs.h"

namespace vocalith::testkit {

inline constexpr std::int64_t unifiedDecoderWidth = 640;
inline constexpr std::int64_t unifiedBlank = 1024;
// A normalised tone band above this counts as speech.
inline constexpr float unifiedSpeechFloor = 1.0f;

enum UnifiedFrameElement : std::int64_t { localIndex = 0, toneCode = 1 };

// What one encoder call was given and gave.
struct UnifiedEncoderCall {
    std::int64_t melFrames = 0;
    std::int64_t melLength = 0;
    std::int64_t encoderLength = 0;
    std::vector<std::int64_t> codes;
};

// Shared by the scripts of one prefix; every member is safe to use while a recognizer runs. The
// joint consults the joint rule before its own.
struct UnifiedStandInControl : scripted::JointControl {
    std::atomic<std::int64_t> encoderCalls{0}, decoderCalls{0}, jointCalls{0};
    // The call with this index (0-based, counted over that model's calls) throws; -1: none.
    std::atomic<std::int64_t> failEncoderAt{-1}, failDecoderAt{-1}, failJointAt{-1};
    // Replaces the reported encoder length when not negative.
    std::atomic<std::int64_t> encoderLengthOverride{-1};
    // No mel analysis: every frame is silent, for timing the pipeline.
    std::atomic<bool> zeroCost{false};

    // Runs inside every encoder call, before its outputs are made (a reset racing a window).
    void setEncoderHook(std::function<void()> hook);
    void runEncoderHook() const;

    std::vector<UnifiedEncoderCall> encoderLog() const;
    void record(UnifiedEncoderCall call);

private:
    mutable std::mutex mutex_;
    std::function<void()> hook_;
    std::vector<UnifiedEncoderCall> encoderLog_;
};

// Registers "<prefix>-encoder", "-decoder" and "-joint" with the model layer.
struct UnifiedStandInScripts {
    std::string prefix = "unified";
    std::shared_ptr<UnifiedStandInControl> control = std::make_shared<UnifiedStandInControl>();

    void registerAll() const;
};

struct UnifiedModelSetOptions {
    std::int64_t encoderWidth = 1024;  // D
    // Streaming encoders for these presets' suffixes, int8 and fp16; the offline encoders too.
    std::vector<UnifiedConfig> streaming{UnifiedConfig::preset2080ms(), UnifiedConfig::preset1120ms(),
                                         UnifiedConfig::preset320ms(), UnifiedConfig::preset640ms()};
    bool offline = true;
    std::set<std::string> omitFiles;    // file names left out of the folder
    std::set<std::string> omitOutputs;  // outputs left out of the manifests, e.g. "encoder_length"
    std::string vocabularyJson;         // empty: unifiedVocabularyJson()
};

// The model folder as the repository holds it, "metadata.json" included.
void writeUnifiedModelFolder(const std::filesystem::path& folder, const UnifiedStandInScripts& scripts,
                             const UnifiedModelSetOptions& options = {});

// Tokens 1 ... 24 are the words "w1" ... "w24" (each opens with the word-boundary marker), 25 is
// the continuation "s" and 26 the full stop.
std::map<std::int64_t, std::string> unifiedVocabulary();
std::string unifiedVocabularyJson(const std::map<std::int64_t, std::string>& vocabulary = unifiedVocabulary());

}  // namespace vocalith::testkit
