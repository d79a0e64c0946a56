/*
 * Checks for, downloads and loads the model bundles and vocabulary of one family. Each operation
 * first maps the caller's folder to the repository folder, and the same rule picks the encoder
 * file for both download and load. Downloading returns the caller's path, not the mapped one, and
 * loading maps it again to the same place. Failures surface as exceptions, so a returned set has
 * its required models and a parsed vocabulary.
 */
#include "Vocalith/recognition/asr/ParakeetLanguageModels.h"

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

namespace {

// The last component of the given path is replaced, whatever it is. A path with a trailing slash
// has no filename, so "models/x/" is first cut to "models/x"; otherwise its parent would be
// "models/x" and the repository folder would land one level too deep.
fs::path repositoryFolder(const ParakeetLanguageModelConfig& family, const fs::path& folder) {
    fs::path d = folder;
    if (!d.has_filename()) d = d.parent_path();
    return d.parent_path() / std::string(family.repo.folderName());
}

// Returns a reference into `f`, so the family must outlive its use. The 8-bit choice is ignored
// for a family without a second encoder, and a missing second file name also falls back to
// `encoderFileName`.
const std::string& chosenEncoder(const ParakeetLanguageModelConfig& f, bool useInt8Encoder) {
    if (f.hasFP32Encoder && !useInt8Encoder && f.fp32EncoderFileName) return *f.fp32EncoderFileName;
    return f.encoderFileName;
}

std::map<std::int64_t, std::string> parseVocabulary(const ParakeetLanguageModelConfig& f, const fs::path& folder,
                                                    const AppLogger& log) {
    const fs::path file = folder / f.vocabularyFileName;
    if (!existsAt(file)) throw AsrModelsError::modelNotFound("vocab.json", file);
    const std::string bytes = platform::paths::readModelFolderFile(file, "read vocabulary");
    // Stays empty both when the parser throws and when it returns nothing, so either failure ends
    // in the one error below.
    std::optional<std::map<std::int64_t, std::string>> vocabulary;
    try {
        vocabulary = parseVocabularyJson(bytes);
    } catch (const std::exception&) {
    }
    if (!vocabulary) throw AsrModelsError::loadingFailed("Failed to parse vocab.json - expected array or dictionary format");
    log.info("Loaded " + f.displayName + " vocabulary with " + std::to_string(vocabulary->size()) + " tokens from " +
             file.string());
    // The explicit move is needed to avoid copying the map, since a dereferenced optional is not
    // moved implicitly on return.
    return std::move(*vocabulary);
}

}  // namespace

MLModelConfiguration ParakeetLanguageModels::defaultConfiguration() { return AsrModels::defaultConfiguration(); }

fs::path ParakeetLanguageModels::defaultCacheDirectory(const Family& family) {
    return MLModelConfigurationUtils::defaultModelsDirectory(family.repo);
}

bool ParakeetLanguageModels::modelsExist(const Family& f, const fs::path& given) {
    const fs::path folder = repositoryFolder(f, given);
    std::vector<std::string> names{f.preprocessorFileName, f.decoderFileName};
    // For a family with two encoder files either one is enough, so a true result does not tell
    // which precision is on disk.
    if (f.hasFP32Encoder && f.fp32EncoderFileName) {
        if (!existsAt(folder / f.encoderFileName) && !existsAt(folder / *f.fp32EncoderFileName)) return false;
    } else {
        names.push_back(f.encoderFileName);
    }
    if (f.jointFileName) names.push_back(*f.jointFileName);
    for (const auto& name : names)
        if (!existsAt(folder / name)) return false;
    return existsAt(folder / f.vocabularyFileName);
}

ParakeetLanguageModels ParakeetLanguageModels::load(const Family& f, const fs::path& given, bool useInt8Encoder,
                                                    const std::optional<MLModelConfiguration>& configuration,
                                                    const DownloadProgressHandler& progress) {
    const AppLogger log(f.loggerCategory);
    log.info("Loading " + f.displayName + " models from: " + given.string());
    // Only the compute units of this configuration reach the loader; the whole of it is kept in
    // the returned set.
    const MLModelConfiguration config = configuration.value_or(defaultConfiguration());
    const fs::path folder = repositoryFolder(f, given);
    const std::string& encoderName = chosenEncoder(f, useInt8Encoder);
    std::vector<std::string> bundles{f.preprocessorFileName, encoderName, f.decoderFileName};
    if (f.jointFileName) bundles.push_back(*f.jointFileName);

    // Takes the parent directory together with the repository, while the vocabulary is later read
    // from `folder` itself.
    auto models = ModelHub::loadModels(f.repo, bundles, folder.parent_path(), config.computeUnits, std::nullopt,
                                       DownloadConfig{}, progress);
    // An absent name becomes a null pointer, which lets the checks below raise an error that names
    // the family.
    const auto take = [&](const std::string& name) {
        const auto it = models.find(name);
        return it == models.end() ? nullptr : it->second;
    };
    ParakeetLanguageModels set;
    set.preprocessor = take(f.preprocessorFileName);
    set.encoder = take(encoderName);
    set.decoder = take(f.decoderFileName);
    if (!set.preprocessor || !set.encoder || !set.decoder)
        throw AsrModelsError::loadingFailed("Failed to load " + f.displayName +
                                            " models (preprocessor, encoder, or decoder missing)");
    // The joint network is required only when the family names a file for it; otherwise `joint`
    // stays null and that is no error.
    if (f.jointFileName) {
        set.joint = take(*f.jointFileName);
        if (!set.joint) throw AsrModelsError::loadingFailed("Failed to load " + f.displayName + " joint model");
    }
    const std::string description = !f.hasFP32Encoder ? "default" : useInt8Encoder ? "int8" : "fp32";
    log.info("Loaded preprocessor, encoder (" + description + "), decoder" + (set.joint ? ", and joint" : ""));

    // Read after the models, so a missing or malformed vocabulary throws and the loaded models are
    // released with the local set.
    set.vocabulary = parseVocabulary(f, folder, log);
    set.configuration = config;
    set.blankId = f.blankId;
    log.info("Successfully loaded " + f.displayName + " models with " + std::to_string(set.vocabulary.size()) +
             " tokens");
    return set;
}

fs::path ParakeetLanguageModels::download(const Family& f, const std::optional<fs::path>& target, bool useInt8Encoder,
                                          bool downloadBothEncoders, bool force,
                                          const DownloadProgressHandler& progress) {
    const AppLogger log(f.loggerCategory);
    const fs::path given = target.value_or(defaultCacheDirectory(f));
    log.info("Preparing " + f.displayName + " models at: " + given.string());
    const fs::path folder = repositoryFolder(f, given);
    // `force` skips the presence check, so a complete set is fetched again too.
    if (!force && modelsExist(f, given)) {
        log.info(f.displayName + " models already present at: " + given.string());
        return given;
    }
    // The symlink test stands beside the existence test so that a link counts whatever the state
    // of its target. remove_all deletes such a link itself and leaves what it points to.
    if (force && (existsAt(folder) || fs::is_symlink(folder))) {
        // The repository folder only: a folder named otherwise may hold anything.
        std::error_code ec;
        fs::remove_all(folder, ec);
        // Stops here rather than download into a folder that was only partly removed.
        if (ec) throw fs::filesystem_error("remove model folder", folder, ec);
    }
    const std::string& encoderName = chosenEncoder(f, useInt8Encoder);
    std::vector<std::string> bundles{f.preprocessorFileName, f.decoderFileName, encoderName};
    // Adds whichever encoder was not chosen: with the 8-bit one already listed this is the fp32
    // file, and the other way round.
    if (f.hasFP32Encoder && downloadBothEncoders && f.fp32EncoderFileName)
        bundles.push_back(useInt8Encoder ? *f.fp32EncoderFileName : f.encoderFileName);
    if (f.jointFileName) bundles.push_back(*f.jointFileName);
    // The returned models are dropped, so the compute units given here do not affect a later load.
    ModelHub::loadModels(f.repo, bundles, folder.parent_path(), MLComputeUnits::cpuAndNeuralEngine, std::nullopt,
                         DownloadConfig{}, progress);
    log.info("Successfully downloaded " + f.displayName + " models");
    return given;
}

ParakeetLanguageModels ParakeetLanguageModels::downloadAndLoad(const Family& f, const std::optional<fs::path>& target,
                                                               bool useInt8Encoder,
                                                               const std::optional<MLModelConfiguration>& configuration,
                                                               const DownloadProgressHandler& progress) {
    // The two false arguments ask for only the chosen encoder and no forced removal, so a set
    // already present is reused. The same encoder choice must go to both calls, or loading would
    // ask for a file that this download did not request.
    const fs::path folder = download(f, target, useInt8Encoder, false, false, progress);
    return load(f, folder, useInt8Encoder, configuration, progress);
}

}  // namespace vocalith
