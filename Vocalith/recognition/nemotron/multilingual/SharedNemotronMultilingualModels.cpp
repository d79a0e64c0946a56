/*
 * Turns a model folder into one set of loaded models, configuration and tokenizer that several
 * consumers can share. preloadShared reads the metadata first, then loads the encoder and the
 * decode models, checks that they form a usable decode path, and reads the tokenizer last; an
 * exception on the way leaves the caller no partial set. loadModel compiles a package for a single
 * load, while resolveModelURL keeps the compiled result beside the package for later runs.
 */
#include "Vocalith/recognition/nemotron/multilingual/SharedNemotronMultilingualModels.h"

#include <atomic>
#include <random>
#include <sstream>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualVariants.h"
#include "platform/ml/MLModelManifest.h"

namespace vocalith::NemotronMultilingualModels {

namespace fs = std::filesystem;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

namespace shared_models_detail {

// Process-wide and atomic, so a test can switch it while other threads ask. A change affects later
// preloads, not sets already made.
std::atomic<bool> stateSupported{true};

struct Loaded {
    std::shared_ptr<MLModel> model;
    std::string line;  // what the preload announces
};

// The compiled folder when present, else the package compiled for this load; the compiled copy
// goes once the model is loaded. Absent when neither exists.
std::optional<Loaded> loadModel(const fs::path& folder, const std::string& base, const MLModelConfiguration& configuration) {
    std::error_code ec;
    const fs::path compiled = folder / (base + ".mlmodelc");
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    if (fs::exists(compiled, ec)) return Loaded{MLModel::load(compiled, configuration), "Loaded shared " + base + ".mlmodelc"};
    const fs::path package = folder / (base + ".mlpackage");
    if (!fs::exists(package, ec)) return std::nullopt;
    const fs::path copy = MLModel::compileModel(package);
    // Removes the copy's parent folder, where the compiler put it, when the function is left. The
    // return value is built first, so the model has finished loading by then, and the folder also
    // goes when the load throws.
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{copy.parent_path()};
    return Loaded{MLModel::load(copy, configuration), "Compiled + loaded shared " + base + ".mlpackage"};
}

// Random rather than counted, so that separate processes working in the same folder get different
// staging names too.
std::string uniqueSuffix() {
    std::random_device random;
    std::ostringstream s;
    s << std::hex << random() << random();
    return s.str();
}

}  // namespace shared_models_detail

using namespace shared_models_detail;

bool modelStateSupported() { return stateSupported.load(); }
void setModelStateSupportedForTesting(bool supported) { stateSupported.store(supported); }

MLModelConfiguration defaultConfiguration() {
    MLModelConfiguration configuration;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    return configuration;
}

SharedNemotronMultilingualModels preloadShared(const fs::path& folder,
                                               const std::optional<MLModelConfiguration>& configuration) {
    const AppLogger logger("NemotronMultilingualStreaming");
    SharedNemotronMultilingualModels set;
    // The configuration actually used is stored in the set, so a consumer can see what the models
    // were loaded with.
    set.mlConfiguration = configuration.value_or(defaultConfiguration());
    logger.info("Preloading shared Nemotron multilingual models from " + folder.string() + "...");

    std::error_code ec;
    const fs::path metadata = folder / "metadata.json";
    if (!fs::exists(metadata, ec))
        throw ASRError::processingFailed("metadata.json not found at " + metadata.string() + ".");
    set.config = NemotronMultilingualStreamingConfig::fromFile(metadata);
    logger.info("Loaded multilingual config: " + std::to_string(set.config.chunkMs) + "ms chunks, vocab=" +
                std::to_string(set.config.vocabSize) + ", " + std::to_string(set.config.numPrompts) + " prompts");

    // A model that is absent gives null and no log line; one that is present but fails to load
    // still throws.
    const auto optional = [&](const std::string& base, const MLModelConfiguration& c) -> std::shared_ptr<MLModel> {
        auto loaded = loadModel(folder, base, c);
        if (!loaded) return nullptr;
        logger.info(loaded->line);
        return std::move(loaded->model);
    };
    auto encoder = loadModel(folder, "encoder", set.mlConfiguration);
    if (!encoder)
        throw ASRError::processingFailed("Neither encoder.mlmodelc nor encoder.mlpackage found in " + folder.string());
    set.encoder = std::move(encoder->model);
    // Decided from the loaded model's own description, not from the metadata. With state support
    // off, a stateful encoder is left marked as stateless.
    if (modelStateSupported() && !set.encoder->modelDescription().stateDescriptionsByName.empty()) {
        set.encoderIsStateful = true;
        logger.info("Encoder has MLState \u2014 per-stream state will be allocated on consumer init");
    }
    set.decoder = optional("decoder", set.mlConfiguration);
    set.joint = optional("joint", set.mlConfiguration);
    set.decoderJointArgmax = optional("decoder_joint_argmax", set.mlConfiguration);
    // The fused models are tried in order and a later one is not loaded once an earlier one is
    // found, which saves load time and memory. The bare pair above is loaded regardless, since the
    // batched joint depends on it.
    if (!set.decoderJointArgmax) set.decoderJointNoEncProj = optional("decoder_joint_noencproj", set.mlConfiguration);
    if (!set.decoderJointArgmax && !set.decoderJointNoEncProj)
        set.decoderJoint = optional("decoder_joint", set.mlConfiguration);
    // The batched joint alone gets this configuration, so it can run on other compute units than
    // the rest of the set.
    const auto batchedConfiguration = computeUnitsOverride("VOCALITH_JOINT_BATCHED_CU", set.mlConfiguration, logger);
    set.jointNoEncProjBatched = optional("joint_noencproj_batched", batchedConfiguration);

    const bool fused = set.decoderJointArgmax || set.decoderJointNoEncProj || set.decoderJoint;
    const bool bare = set.decoder && set.joint;
    // One fused model is enough, or both bare ones. A folder with a decoder but no joint and no
    // fused model stops here.
    if (!fused && !bare)
        throw ASRError::processingFailed("No decode path in " + folder.string() +
                                         ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
                                         "joint.mlmodelc.");
    // Applies even when a fused model was found: a folder with decoder_joint_argmax and the
    // batched joint but no bare pair is refused.
    if (set.jointNoEncProjBatched && !bare)
        throw ASRError::processingFailed(
            "Smart-spec asset joint_noencproj_batched present but bare decoder/joint missing \u2014 K=4 needs both. "
            "Either add them or remove the smart-spec asset.");
    // The check above has already made sure of a decode path, so with both bare models absent a
    // fused one must be there.
    if (!set.jointNoEncProjBatched && !set.decoder && !set.joint)
        logger.info("Lean B1 ship: bare decoder/joint omitted; using fused decode path only.");

    set.tokenizer = std::make_shared<const NemotronMultilingualTokenizer>(folder / "tokenizer.json",
                                                                          set.config.langTagTokenIds);
    logger.info("Shared models preload complete \u2014 ready for N consumers");
    return set;
}

SharedNemotronMultilingualModels downloadAndPreloadShared(std::string_view languageCode, std::int64_t chunkMs,
                                                          const std::optional<fs::path>& to,
                                                          const std::optional<MLModelConfiguration>& configuration,
                                                          const DownloadProgressHandler& progressHandler) {
    // The download returns the variant's folder, which is then loaded like a local one.
    const fs::path variant = NemotronMultilingualVariants::downloadVariant(languageCode, chunkMs, to, progressHandler);
    return preloadShared(variant, configuration);
}

// Unlike loadModel, this returns a path and loads nothing. Compilation happens outside the try, so
// its errors reach the caller, while a failure to cache the result only costs a warning.
fs::path resolveModelURL(const fs::path& folder, const std::string& compiledName, const std::string& packageName,
                         const AppLogger& logger) {
    std::error_code ec;
    const fs::path compiled = folder / compiledName;
    if (fs::exists(compiled, ec)) return compiled;
    const fs::path package = folder / packageName;
    if (!fs::exists(package, ec))
        throw ASRError::processingFailed("Could not find " + compiledName + " or " + packageName + " in " +
                                         folder.string());
    // Differs from the first path tested only when compiledName has another extension:
    // "encoder.bin" becomes "encoder.mlmodelc". The second look then finds a bundle cached by an
    // earlier call.
    const fs::path beside = folder / fs::path(compiledName).replace_extension(".mlmodelc");
    if (fs::exists(beside, ec)) return beside;
    logger.info("Compiling " + packageName + " to .mlmodelc (first run only)...");
    const fs::path temporary = MLModel::compileModel(package);
    // The temporary folder is often another file system: copy into the model folder first, then
    // rename, so the bundle appears whole or not at all.
    const fs::path staging = folder / ("." + beside.filename().string() + "." + uniqueSuffix());
    try {
        fs::copy(temporary, staging, fs::copy_options::recursive);
        // Takes an error code instead of throwing, because a failed rename may just mean that a
        // bundle is already in place.
        fs::rename(staging, beside, ec);
        if (ec) {
            // The marker file, not the bare folder, decides whether the bundle in place can be
            // used. Without it the exception leads to the temporary path below.
            fs::remove_all(staging, ec);
            // Another load placed the bundle first: keep it.
            if (!fs::exists(beside / platform::ml::MLModelManifest::compiledMarkerName))
                throw fs::filesystem_error("cache compiled model", staging, beside,
                                           std::make_error_code(std::errc::io_error));
        }
    } catch (const fs::filesystem_error& e) {
        // Clears what a copy that broke off halfway left behind; after a failed rename the staging
        // folder is usually gone already and this does nothing.
        fs::remove_all(staging, ec);
        logger.warning(std::string("Could not cache compiled model next to .mlpackage (") + e.what() +
                       "); using temp path.");
        // The temporary folder is deliberately not removed on this path, since the caller still
        // has to load from it.
        return temporary;
    }
    // Reached once a bundle stands beside the package, whether this call's or another's, so the
    // temporary copy has no further use. A failed removal is ignored.
    fs::remove_all(temporary.parent_path(), ec);
    return beside;
}

}  // namespace vocalith::NemotronMultilingualModels
