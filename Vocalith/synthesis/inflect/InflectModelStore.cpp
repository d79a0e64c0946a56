/*
 * Finds a variant's model bundles on disk, downloads the repository when a required one is absent,
 * and hands out loaded models under one mutex. loadIfNeeded() has to come first: it records the
 * folder that synthesizer() reads later and loads the encoder that encoder() returns. Synthesizer
 * models are kept by bucket size. Callers receive shared pointers, so a model already handed out
 * outlives unload().
 */
#include "Vocalith/synthesis/inflect/InflectModelStore.h"

#include <exception>
#include <string_view>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"

namespace vocalith {

namespace fs = std::filesystem;

namespace {

const AppLogger& downloaderLogger() {
    static const AppLogger log("InflectResourceDownloader");
    return log;
}

std::string variantName(InflectVariant variant) { return std::string(InflectVariants::rawValue(variant)); }

}  // namespace

fs::path InflectResourceDownloader::ensureModels(InflectVariant variant, const std::optional<fs::path>& directory,
                                                 const DownloadProgressHandler& progressHandler) {
    const Repo repo = InflectVariants::repo(variant);
    const fs::path base = directory ? *directory : ensureTtsModelsDirectory();
    const fs::path folder = base / std::string(repo.folderName());
    bool complete = true;
    // Only presence is tested here; whether a bundle can be opened shows later, in loadModel().
    // One absent name is enough to request the whole repository.
    for (const auto& name : ModelNames::Inflect::requiredModels()) complete = complete && existsAt(folder / name);
    if (complete) {
        downloaderLogger().info("Inflect " + variantName(variant) + " models found in cache at " + folder.string());
        return folder;
    }
    downloaderLogger().info("Downloading Inflect " + variantName(variant) + " CoreML models from HuggingFace\u2026");
    try {
        DownloadUtils::downloadRepo(repo, base, std::nullopt, {}, DownloadConfig::defaultConfig(), progressHandler);
    } catch (...) {
        throw InflectError::downloadFailed(platform::errorFromException(std::current_exception())->description());
    }
    return folder;
}

InflectModelStore::InflectModelStore(InflectVariant variant, std::optional<fs::path> directory,
                                     platform::ml::MLComputeUnits computeUnits)
    : logger_("InflectModelStore"), variant_(variant), directory_(std::move(directory)), computeUnits_(computeUnits) {}

// Takes no lock and reads only the constant computeUnits_, so loadIfNeeded() and synthesizer() can
// call it while holding mutex_. That mutex is not recursive: locking it again here would break
// both.
InflectModelStore::Model InflectModelStore::loadModel(const fs::path& folder, const std::string& name) const {
    const fs::path path = folder / name;
    if (!existsAt(path)) throw InflectError::modelFileNotFound(name);
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    try {
        return loadMLModel(path, configuration);
    } catch (...) {
        throw InflectError::corruptedModel(name, platform::errorFromException(std::current_exception())->description());
    }
}

void InflectModelStore::loadIfNeeded() {
    {
        std::lock_guard lock(mutex_);
        if (encoderModel_) return;
    }
    // The check and any download run without the store: other calls may come in meanwhile.
    const fs::path folder = InflectResourceDownloader::ensureModels(variant_, directory_);
    std::lock_guard lock(mutex_);
    // Recorded before the encoder loads. If that load throws, the folder is known but
    // encoderModel_ stays null, so a later call tries again.
    repoDirectory_ = folder;
    if (encoderModel_) return;  // another call loaded it while this one waited
    encoderModel_ = loadModel(folder, std::string(ModelNames::Inflect::encoderFile));
    logger_.info("Inflect " + variantName(variant_) + " encoder loaded from " + folder.string());
}

InflectModelStore::Model InflectModelStore::encoder() const {
    std::lock_guard lock(mutex_);
    if (!encoderModel_) throw InflectError::notInitialized();
    return encoderModel_;
}

std::pair<InflectModelStore::Model, std::int64_t> InflectModelStore::synthesizer(std::int64_t frames) {
    std::int64_t bucket = 0;
    // Takes the first size that fits, which is the smallest only while frameBuckets is in
    // ascending order. With sizes 128 and 256, say, 129 frames would go to 256. A bucket still 0
    // afterwards means that nothing fits.
    for (std::int64_t size : InflectConstants::frameBuckets) {
        if (size >= frames) {
            bucket = size;
            break;
        }
    }
    if (bucket == 0) throw InflectError::durationOverflow(frames, InflectConstants::maxFrames);
    std::lock_guard lock(mutex_);
    if (const auto it = bucketModels_.find(bucket); it != bucketModels_.end()) return {it->second, bucket};
    if (!repoDirectory_) throw InflectError::notInitialized();
    Model model = loadModel(*repoDirectory_, ModelNames::Inflect::synthesizerFile(static_cast<int>(bucket)));
    // Stored only after a successful load, so a failure leaves no entry behind. The lock is held
    // from lookup to here, so simultaneous requests for one bucket load it once.
    bucketModels_[bucket] = model;
    logger_.info("Inflect " + variantName(variant_) + " synthesizer bucket f" + std::to_string(bucket) + " loaded");
    return {model, bucket};
}

void InflectModelStore::unload() {
    std::lock_guard lock(mutex_);
    // From here encoder() throws until the next loadIfNeeded(), whereas synthesizer() can reload
    // its buckets from the remembered folder.
    encoderModel_.reset();
    bucketModels_.clear();
}

std::optional<fs::path> InflectModelStore::repoDirectory() const {
    std::lock_guard lock(mutex_);
    return repoDirectory_;
}

}  // namespace vocalith
