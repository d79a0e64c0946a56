/*
 * Puts a CTC model set on disk and turns it into a loaded CtcModels value. The hub route maps the
 * caller's folder to the variant's repository folder, fetches what is missing and loads both
 * bundles through the cache. The direct route uses the given folder as it stands and loads or
 * compiles the bundles itself. Both routes end by parsing the vocabulary, and a failure at any
 * step is thrown, so no half-filled set is returned.
 */
#include "Vocalith/recognition/ctc/CtcModels.h"

#include <limits>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

namespace {

// The function-local static is built on the first call, so the logger does not depend on the
// initialization order of other globals.
const AppLogger& logger() {
    static const AppLogger log("CtcModels");
    return log;
}

// The same strings serve as hub request, key into the hub's result and file name on disk, so these
// uses cannot drift apart.
const std::string melName(ModelNames::CTC::melSpectrogramPath);
const std::string encoderName(ModelNames::CTC::audioEncoderPath);
const std::string vocabularyName(ModelNames::CTC::vocabularyPath);

}  // namespace

// Whatever is not ctc110m takes the second branch, here and in repo(); a third variant would need
// its own case in both.
std::string_view CtcModelVariant::displayName() const noexcept {
    return value_ == ctc110m ? "Parakeet CTC 110M (hybrid)" : "Parakeet CTC 0.6B (pure)";
}

Repo CtcModelVariant::repo() const noexcept { return value_ == ctc110m ? Repo::parakeetCtc110m : Repo::parakeetCtc06b; }

fs::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
    return MLModelConfigurationUtils::defaultModelsDirectory(variant.repo());
}

MLModelConfiguration CtcModels::defaultConfiguration() {
    MLModelConfiguration c;
    // download() names the same compute units as a literal, so changing them here alone would make
    // the fetch and the later load differ.
    c.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    c.allowLowPrecisionAccumulationOnGPU = true;
    return c;
}

fs::path CtcModels::repositoryDirectory(const fs::path& folder, CtcModelVariant variant) {
    // A trailing slash leaves the path without a filename, and parent_path() then only strips the
    // slash. "/m/custom/" becomes "/m/custom" and ends as "/m/parakeet-ctc-110m-coreml" for the
    // 110M set. Applying the function to its own result changes nothing, so download() and load()
    // can both call it on one path.
    const fs::path clean = folder.has_filename() ? folder : folder.parent_path();
    return clean.parent_path() / std::string(variant.repo().folderName());
}

bool CtcModels::modelsExist(const fs::path& folder) {
    for (const auto& name : ModelNames::CTC::requiredModels())
        if (!existsAt(folder / name)) return false;
    return existsAt(folder / vocabularyName);
}

fs::path CtcModels::download(const std::optional<fs::path>& to, CtcModelVariant variant, bool force) {
    const auto& log = logger();
    const fs::path folder = repositoryDirectory(to.value_or(defaultCacheDirectory(variant)), variant);
    const fs::path root = folder.parent_path();
    const std::string display(variant.displayName());
    log.info("Preparing CTC models (" + display + ") at: " + folder.string());
    // Presence is the only test, so a bundle that exists but is damaged also counts as complete
    // and returns without a hub call.
    if (!force && modelsExist(folder)) {
        log.info("CTC models already present at: " + folder.string());
        return folder;
    }
    if (force && existsAt(folder)) fs::remove_all(folder);  // a failure throws before any fetch

    // Each bundle is fetched and loaded once through the cache; the loaded model is not kept.
    for (const auto& name : {melName, encoderName})
        ModelHub::loadModels(variant.repo(), {name}, root, MLComputeUnits::cpuAndNeuralEngine, std::nullopt,
                             DownloadConfig{}, {});
    log.info("Successfully downloaded CTC models (" + display + ")");
    return folder;
}

CtcModels CtcModels::load(const fs::path& from, CtcModelVariant variant) {
    const auto& log = logger();
    const fs::path folder = repositoryDirectory(from, variant);
    log.info("Loading CTC models (" + std::string(variant.displayName()) + ") from: " + folder.string());
    const MLModelConfiguration config = defaultConfiguration();
    // The hub gets the models root, while the vocabulary is read from `folder` itself; the two
    // agree because repositoryDirectory() made the repository name the last component.
    auto loaded = ModelHub::loadModels(variant.repo(), {melName, encoderName}, folder.parent_path(), config.computeUnits,
                                       std::nullopt, DownloadConfig{}, {});
    CtcModels models;
    models.melSpectrogram = loaded[melName];
    models.encoder = loaded[encoderName];
    // One null bundle is enough to stop here, before the vocabulary is read.
    if (!models.melSpectrogram || !models.encoder)
        throw AsrModelsError::loadingFailed("Failed to load CTC MelSpectrogram or AudioEncoder models");
    models.vocabulary = loadVocabulary(folder);
    models.configuration = config;
    models.variant = variant;
    log.info("Successfully loaded CTC models (" + std::string(variant.displayName()) + ") and vocabulary");
    return models;
}

CtcModels CtcModels::downloadAndLoad(const std::optional<fs::path>& to, CtcModelVariant variant) {
    return load(download(to, variant, false), variant);
}

// `variant` is only recorded in the result; it does not affect which files are opened.
CtcModels CtcModels::loadDirect(const fs::path& from, CtcModelVariant variant) {
    const auto& log = logger();
    log.info("Loading CTC models directly from: " + from.string());
    const MLModelConfiguration config = defaultConfiguration();
    const auto bundle = [&](std::string_view bareName, const std::string& fileName) {
        const fs::path path = from / fileName;
        // Checked before the try block, so a missing bundle is reported as not found instead of
        // being passed on to compilation.
        if (!existsAt(path)) throw AsrModelsError::modelNotFound(std::string(bareName), path);
        try {
            auto model = loadMLModel(path, config);
            log.info("Loaded " + std::string(bareName) + " directly from: " + path.string());
            return model;
        } catch (const std::exception&) {
            log.info("Direct load failed, attempting compilation...");
        }
        // Outside the try block: an error from compiling, or from loading the compiled model,
        // reaches the caller, while the first load's error is dropped.
        return loadMLModel(MLModel::compileModel(path), config);
    };
    CtcModels models;
    models.melSpectrogram = bundle(ModelNames::CTC::melSpectrogram, melName);
    models.encoder = bundle(ModelNames::CTC::audioEncoder, encoderName);
    log.info("CTC models loaded with computeUnits: " + computeUnitsLogName(config.computeUnits));
    models.vocabulary = loadVocabulary(from);
    models.configuration = config;
    models.variant = variant;
    log.info("Successfully loaded CTC models directly (" + std::to_string(models.vocabulary.size()) + " vocab tokens)");
    return models;
}

CtcVocabulary CtcModels::parseVocabulary(std::string_view bytes) {
    // The array form of other vocabularies is no CTC vocabulary.
    const auto first = bytes.find_first_not_of(" \t\r\n");
    // The npos test must come first, since it guards the index into `bytes`. Empty or blank input
    // gives nullopt and so the same error as a file that starts with '['.
    const auto parsed = first != std::string_view::npos && bytes[first] == '{' ? parseVocabularyJson(bytes) : std::nullopt;
    if (!parsed) throw AsrModelsError::loadingFailed("CTC vocabulary is not a JSON object of token ids to texts");
    CtcVocabulary vocabulary;
    // Ids outside the range of int are skipped, because the cast would otherwise map them onto
    // other ids: 2147483648 would become -2147483648.
    for (const auto& [id, text] : *parsed)
        if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
            vocabulary.emplace(static_cast<int>(id), text);
    // Reached, for example, when each id was out of range and the loop kept nothing.
    if (vocabulary.empty()) throw AsrModelsError::loadingFailed("CTC vocabulary has no tokens");
    return vocabulary;
}

CtcVocabulary CtcModels::loadVocabulary(const fs::path& folder) {
    const fs::path file = folder / vocabularyName;
    // A missing file gives modelNotFound, unusable content gives loadingFailed from
    // parseVocabulary(), so callers can tell the two apart.
    if (!existsAt(file)) throw AsrModelsError::modelNotFound(vocabularyName, file);
    auto vocabulary = parseVocabulary(platform::paths::readModelFolderFile(file, "read vocabulary"));
    logger().info("Loaded CTC vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " + file.string());
    return vocabulary;
}

}  // namespace vocalith
