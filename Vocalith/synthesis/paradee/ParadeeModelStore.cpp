/*
 * Loads two models and a vocabulary from one variant's folder, downloading the folder first if a
 * required file is absent. loadIfNeeded drives the work through ensureModelFiles and loadModel,
 * and the getters throw notInitialized until it has filled the fields. One mutex covers loading,
 * reading and unloading, so a getter called during a download waits for it. Failures in fetching
 * or loading are rethrown as ParadeeError with the cause in the text.
 */
#include "Vocalith/synthesis/paradee/ParadeeModelStore.h"

#include <exception>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/paradee/ParadeeError.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"

namespace vocalith {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

ParadeeModelStore::ParadeeModelStore(ParadeeVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits)
    : logger_("ParadeeModelStore"), variant_(variant), directory_(std::move(directory)), computeUnits_(computeUnits) {}

void ParadeeModelStore::loadIfNeeded() {
    std::lock_guard lock(mutex_);
    // All three must be present. If an earlier attempt stopped halfway, everything is loaded
    // again.
    if (textModel_ && acousticModel_ && vocab_) return;
    // The LSTMs abort on the GPU; refused before anything is read or fetched.
    if (computeUnits_ != MLComputeUnits::cpuOnly && computeUnits_ != MLComputeUnits::cpuAndNeuralEngine)
        throw ParadeeError::unsupportedComputeUnits(std::string(platform::ml::computeUnitsName(computeUnits_)));

    const fs::path folder = ensureModelFiles();
    textModel_ = loadModel(folder, std::string(ModelNames::Paradee::textFile));
    acousticModel_ = loadModel(folder, std::string(ModelNames::Paradee::acousticFile));
    const std::string vocabName(ModelNames::Paradee::vocabFile);
    // Read into a local first, so vocab_ is set only after a successful load. On failure it is
    // emptied, which makes the next call load again.
    std::optional<KokoroAneVocab> vocab;
    try {
        vocab.emplace(KokoroAneVocab::loadJSON(folder / vocabName));
    } catch (...) {
        vocab_.reset();
        throw ParadeeError::modelFileNotFound(vocabName + ": " + platform::errorFromException(std::current_exception())->description());
    }
    vocab_ = std::move(vocab);
    logger_.info("Paradee " + std::string(variant_.rawValue()) + " loaded from " + folder.string() + " (" +
                 std::string(platform::ml::computeUnitsName(computeUnits_)) + ")");
}

ParadeeModelStore::Models ParadeeModelStore::models() const {
    std::lock_guard lock(mutex_);
    if (!textModel_ || !acousticModel_) throw ParadeeError::notInitialized();
    // Copies of the shared pointers: a caller can go on using the models after unload().
    return {textModel_, acousticModel_};
}

KokoroAneVocab ParadeeModelStore::vocabulary() const {
    std::lock_guard lock(mutex_);
    if (!vocab_) throw ParadeeError::notInitialized();
    return *vocab_;
}

void ParadeeModelStore::unload() {
    std::lock_guard lock(mutex_);
    textModel_.reset();
    acousticModel_.reset();
    vocab_.reset();
}

// Runs with mutex_ already held by loadIfNeeded, so it must not lock it again.
fs::path ParadeeModelStore::ensureModelFiles() {
    const fs::path base = directory_ ? *directory_ : ensureTtsModelsDirectory();
    const Repo repo = variant_.repo();
    const fs::path folder = base / std::string(repo.folderName());
    bool complete = true;
    // Checks that the files exist, not what they contain; a damaged model shows up in loadModel
    // instead.
    for (const auto& name : ModelNames::Paradee::requiredModels()) complete = complete && existsAt(folder / name);
    if (complete) return folder;
    logger_.info("Downloading Paradee " + std::string(variant_.rawValue()) + " CoreML models from HuggingFace\u2026");
    try {
        // Receives the base directory, not `folder`. The result isn't checked again here, as
        // loadModel tests each model path itself.
        DownloadUtils::downloadRepo(repo, base, std::nullopt, {}, DownloadConfig::defaultConfig(), {});
    } catch (...) {
        throw ParadeeError::downloadFailed(platform::errorFromException(std::current_exception())->description());
    }
    return folder;
}

ParadeeModelStore::Model ParadeeModelStore::loadModel(const fs::path& folder, const std::string& name) const {
    const fs::path path = folder / name;
    // Tested before loading, so a missing model is reported as modelFileNotFound and one that
    // won't load as corruptedModel.
    if (!existsAt(path)) throw ParadeeError::modelFileNotFound(name);
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    try {
        return loadMLModel(path, configuration);
    } catch (...) {
        throw ParadeeError::corruptedModel(name, platform::errorFromException(std::current_exception())->description());
    }
}

}  // namespace vocalith
