/*
 * Finds or downloads the LuxTTS files, loads the CoreML models and the tokenizer from them, and
 * hands them out under a lock. loadIfNeeded runs first: it gets the folder from
 * LuxTtsResourceDownloader and installs the text encoder, decoder and tokenizer in one step, with
 * textEncoderModel_ serving as the sign that the store is loaded. Vocoders are left out of that
 * step and load on first request, one per bucket. The accessors throw notInitialized while their
 * piece is absent, except loadedTokenizer and repoDirectory, which return an empty value.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsModelStore.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/core/Error.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

namespace vocalith {

namespace {

const AppLogger& downloaderLogger() {
    static const AppLogger logger("LuxTtsResourceDownloader");
    return logger;
}

// Gives the text of an exception in flight, so the catch-all handlers below can put the cause into
// a LuxTtsError whatever type was thrown.
std::string describe(std::exception_ptr e) { return platform::errorFromException(std::move(e))->description(); }

// The error_code overload makes a path that can't be examined count as absent instead of throwing.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

// Returns the folder that holds the variant's files. The cache counts as complete only if each
// required file exists; a single absent one leads to downloadRepo. Only presence is tested, so a
// damaged file shows up later, when it is loaded.
fs::path LuxTtsResourceDownloader::ensureModels(const std::optional<fs::path>& directory, const std::string& variant,
                                                const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path base = directory ? *directory : ensureTtsModelsDirectory();
    const Repo repo = Repo::luxtts;
    const fs::path repository = base / std::string(repo.folderName());
    bool complete = true;
    for (const auto& relative : ModelNames::LuxTts::requiredFiles(variant))
        complete = complete && pathExists(repository / relative);
    if (complete) {
        downloaderLogger().info("LuxTTS assets found in cache at " + repository.string());
        return repository;
    }
    downloaderLogger().info("Downloading LuxTTS CoreML assets (" + variant + "/) from HuggingFace\u2026");
    try {
        // The stop token goes to the download alone; with the files already in the cache it is not
        // consulted.
        DownloadUtils::downloadRepo(repo, base, variant, {}, DownloadConfig::defaultConfig(), progressHandler,
                                    std::move(stop));
    } catch (...) {
        // Anything the download throws leaves as downloadFailed, with the original error kept only
        // as text.
        throw LuxTtsError::downloadFailed(describe(std::current_exception()));
    }
    return repository;
}

LuxTtsModelStore::LuxTtsModelStore(std::optional<fs::path> directory, std::string variant,
                                   std::optional<MLComputeUnits> computeUnitsOverride)
    : directory_(std::move(directory)), computeUnitsOverride_(computeUnitsOverride), variant_(std::move(variant)) {}

// An override wins over the variant. Without one, the ANE variant runs on CPU and Neural Engine
// and any other variant on CPU and GPU.
MLComputeUnits LuxTtsModelStore::encoderDecoderComputeUnits() const noexcept {
    if (computeUnitsOverride_) return *computeUnitsOverride_;
    return variant_ == ModelNames::LuxTts::aneVariant ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::cpuAndGPU;
}

// The variant plays no part here: without an override the vocoder uses CPU and GPU even when the
// encoder and decoder run on the Neural Engine.
MLComputeUnits LuxTtsModelStore::vocoderComputeUnits() const noexcept {
    return computeUnitsOverride_.value_or(MLComputeUnits::cpuAndGPU);
}

void LuxTtsModelStore::loadIfNeeded(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (textEncoderModel_) return;
    }
    // Fetched and loaded outside the lock; nothing is installed until every piece has loaded, so
    // a failure part way leaves no half-loaded store that would report itself ready.
    const fs::path repository = LuxTtsResourceDownloader::ensureModels(directory_, variant_, progressHandler,
                                                                       std::move(stop));
    logger_.info("Loading LuxTTS CoreML models (" + variant_ + "/) from " + repository.string() + "\u2026");
    // Started after the files are in place, so the logged seconds cover loading and not the
    // download.
    const auto start = std::chrono::steady_clock::now();
    MLModelConfiguration configuration;
    configuration.computeUnits = encoderDecoderComputeUnits();
    Model encoder = loadModel(repository, ModelNames::LuxTts::textEncoderFile(variant_), configuration);
    Model decoder = loadModel(repository, ModelNames::LuxTts::fmDecoderFile(variant_), configuration);
    auto tokenizer = std::make_shared<const LuxTtsTokenizer>(repository / std::string(ModelNames::LuxTts::tokensFile));
    {
        std::lock_guard lock(mutex_);
        // A load that overlapped this one and finished first stays: callers may hold its models.
        if (!textEncoderModel_) {
            // These four are set under one lock, so a caller who sees the text encoder can count
            // on the decoder, tokenizer and folder too. A new piece loaded above belongs in this
            // block as well.
            repoDirectory_ = repository;
            textEncoderModel_ = std::move(encoder);
            fmDecoderModel_ = std::move(decoder);
            loadedTokenizer_ = std::move(tokenizer);
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", elapsed.count());
    logger_.info(std::string("LuxTTS models loaded in ") + seconds + "s");
}

LuxTtsModelStore::Model LuxTtsModelStore::textEncoder() const {
    std::lock_guard lock(mutex_);
    if (!textEncoderModel_) throw LuxTtsError::notInitialized();
    return textEncoderModel_;
}

LuxTtsModelStore::Model LuxTtsModelStore::fmDecoder() const {
    std::lock_guard lock(mutex_);
    if (!fmDecoderModel_) throw LuxTtsError::notInitialized();
    return fmDecoderModel_;
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::tokenizer() const {
    std::lock_guard lock(mutex_);
    if (!loadedTokenizer_) throw LuxTtsError::notInitialized();
    return loadedTokenizer_;
}

// Returns null where tokenizer() throws, leaving the caller to decide;
// LuxTtsManager::readyTokenizer tests for it.
std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::loadedTokenizer() const {
    std::lock_guard lock(mutex_);
    return loadedTokenizer_;
}

std::optional<fs::path> LuxTtsModelStore::repoDirectory() const {
    std::lock_guard lock(mutex_);
    return repoDirectory_;
}

// The lock is held through the load, so two callers asking for the same bucket load it once, and
// the other accessors wait meanwhile.
LuxTtsModelStore::Model LuxTtsModelStore::vocoder(std::int64_t bucket) {
    std::lock_guard lock(mutex_);
    if (const auto it = vocoderModels_.find(bucket); it != vocoderModels_.end()) return it->second;
    // The folder is known only after a successful loadIfNeeded, so a request before that is
    // refused.
    if (!repoDirectory_) throw LuxTtsError::notInitialized();
    MLModelConfiguration configuration;
    configuration.computeUnits = vocoderComputeUnits();
    // Bucket 282 selects its own file and every other value the 555 one, while the cache key stays
    // the number passed in.
    const std::string relative(bucket == 282 ? ModelNames::LuxTts::vocoder282File : ModelNames::LuxTts::vocoder555File);
    Model model = loadModel(*repoDirectory_, relative, configuration);
    // Stored only after the load succeeded: a failed one leaves no entry, and the next request
    // tries again.
    vocoderModels_.emplace(bucket, model);
    return model;
}

// Clearing textEncoderModel_ also makes the next loadIfNeeded load again. Callers still holding a
// tokenizer pointer keep their tokenizer alive.
void LuxTtsModelStore::unload() {
    std::lock_guard lock(mutex_);
    textEncoderModel_.reset();
    fmDecoderModel_.reset();
    vocoderModels_.clear();
    loadedTokenizer_.reset();
}

// Takes no lock itself, because vocoder calls it with mutex_ held and loadIfNeeded without;
// locking here would block the first of these on its own mutex.
LuxTtsModelStore::Model LuxTtsModelStore::loadModel(const fs::path& repository, const std::string& relativePath,
                                                    const MLModelConfiguration& configuration) const {
    const fs::path url = repository / relativePath;
    // Checked ahead of the load so that an absent file is reported as modelFileNotFound, apart
    // from one that exists but fails to load, which becomes corruptedModel.
    if (!pathExists(url)) throw LuxTtsError::modelFileNotFound(relativePath);
    Model model;
    try {
        model = MLModel::load(url, configuration);
    } catch (...) {
        throw LuxTtsError::corruptedModel(relativePath, describe(std::current_exception()));
    }
    logger_.info("Loaded " + relativePath);
    return model;
}

}  // namespace vocalith
