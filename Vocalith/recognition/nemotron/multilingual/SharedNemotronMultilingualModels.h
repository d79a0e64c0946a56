#pragma once
// One multilingual Nemotron model folder loaded once, for any number of recognizers: the models,
// the folder's configuration and its vocabulary. Per-stream state (encoder state and caches,
// decoder state) is never part of it. Complete when it exists and never changed afterwards.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualTokenizer.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

struct SharedNemotronMultilingualModels {
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;
    std::shared_ptr<platform::ml::MLModel> joint;
    std::shared_ptr<platform::ml::MLModel> decoderJoint;            // fused, logits (B1)
    std::shared_ptr<platform::ml::MLModel> decoderJointArgmax;      // fused, token id (B2)
    std::shared_ptr<platform::ml::MLModel> decoderJointNoEncProj;   // fused, projected frames (B3)
    std::shared_ptr<platform::ml::MLModel> jointNoEncProjBatched;   // K frames at once
    bool encoderIsStateful = false;
    NemotronMultilingualStreamingConfig config;
    std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
    platform::ml::MLModelConfiguration mlConfiguration;
};

namespace NemotronMultilingualModels {

// Whether the system keeps model state between predictions. Always so here; tests switch it off to
// take the older systems' road.
bool modelStateSupported();
void setModelStateSupportedForTesting(bool supported);

// CPU and Neural Engine, low-precision GPU accumulation allowed.
platform::ml::MLModelConfiguration defaultConfiguration();

// Loads a model folder: "metadata.json", the encoder, the bare decoder and joint, the first fused
// model of B2, B3, B1, the batched joint (with "VOCALITH_JOINT_BATCHED_CU"'s compute units) and
// "tokenizer.json". A compiled folder wins over its package; a package is compiled for this load
// only and the compiled copy removed once loaded. Throws ASRError.processingFailed for a missing
// "metadata.json" or encoder and for a folder without a decode path; every other error unchanged.
SharedNemotronMultilingualModels preloadShared(const std::filesystem::path& folder,
                                               const std::optional<platform::ml::MLModelConfiguration>& configuration);

// Fetches the language's variant (see NemotronMultilingualVariants) and preloads it.
SharedNemotronMultilingualModels downloadAndPreloadShared(
    std::string_view languageCode, std::int64_t chunkMs, const std::optional<std::filesystem::path>& to,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const DownloadProgressHandler& progressHandler = {});

// The compiled model of `folder`: `compiledName` when present; else `packageName` compiled once and
// moved beside the package under the compiled name (its extension made ".mlmodelc") (by a rename inside the folder, so a reader
// never sees half a bundle, and a bundle another load put there first is kept). Throws
// ASRError.processingFailed when neither exists; compilation errors unchanged.
std::filesystem::path resolveModelURL(const std::filesystem::path& folder, const std::string& compiledName,
                                      const std::string& packageName, const AppLogger& logger);

}  // namespace NemotronMultilingualModels

}  // namespace vocalith
