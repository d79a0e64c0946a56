// Loading a model set through the model cache or from a local folder, downloading it, and the
// presence checks. Bundles and vocabulary always come from one folder: the version's repository
// folder under the models root, the same folder the cache downloads into and repairs.

#include <algorithm>
#include <cctype>
#include <limits>

#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/recognition/asr/AsrModelsError.h"
#include "Vocalith/recognition/asr/VocabularyJson.h"
#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/download/AuthorisedFetch.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith {

using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

namespace {

// Created on first use, so it does not depend on the order in which static objects of different
// files are initialised.
const AppLogger& logger() {
    static const AppLogger log("AsrModels");
    return log;
}

// Matches modelFileNames, where only v3 chooses its encoder file by precision; the other versions
// have no variant to ask for.
std::optional<std::string> variantOf(AsrModelVersion version, ParakeetEncoderPrecision precision) {
    if (version != AsrModelVersion::v3) return std::nullopt;
    return std::string(precision.rawValue());
}

// One bundle through the model cache; null when the cache's answer lacks it.
std::shared_ptr<MLModel> cacheLoad(Repo repo, const std::string& name, const fs::path& root, MLComputeUnits units,
                                   const std::optional<std::string>& variant, const DownloadProgressHandler& progress) {
    // Asks for a single name so that each bundle can have its own compute units. Exceptions from
    // the hub pass through, so callers have two failures to expect: a throw and a null.
    auto models = ModelHub::loadModels(repo, {name}, root, units, variant, DownloadConfig{}, progress);
    const auto it = models.find(name);
    return it == models.end() ? nullptr : it->second;
}

// Starts from a fresh configuration, so only these two settings reach a bundle that is loaded
// straight from disk.
MLModelConfiguration withUnits(MLComputeUnits units, bool lowPrecision) {
    MLModelConfiguration c;
    c.computeUnits = units;
    c.allowLowPrecisionAccumulationOnGPU = lowPrecision;
    return c;
}

}  // namespace

// Throws modelNotFound for a missing file and loadingFailed for one that cannot be read or parsed.
// An empty vocabulary is not an error here; loadLocal does its own check for completeness.
AsrVocabulary AsrModels::loadVocabulary(const fs::path& file) {
    const auto& log = logger();
    if (!existsAt(file)) {
        log.warning("Vocabulary file not found at " + file.string() +
                    ". Please ensure the vocab file is downloaded with the models.");
        throw AsrModelsError::modelNotFound(file.filename().string(), file);
    }
    try {
        const auto parsed = parseVocabularyJson(platform::paths::readModelFolderFile(file, "read vocabulary"));
        // No value means the text parsed to neither of the accepted forms.
        if (!parsed) throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
        AsrVocabulary vocabulary;
        for (const auto& [id, piece] : *parsed)  // ids beyond the int range name no token of any set
            if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
                vocabulary.emplace(static_cast<int>(id), piece);
        log.info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " + file.string());
        return vocabulary;
    } catch (const AsrModelsError&) {
        // Keeps the specific message thrown above, which the general handler below would replace
        // with its own.
        throw;
    } catch (const std::exception& e) {
        // The cause and the path go to the log only; the caller gets the short message.
        log.error("Failed to load or parse vocabulary file at " + file.string() + ": " +
                  DownloadUtils::localizedDescription(e));
        throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
    }
}

// Loads the front end, the decoder and the joint in turn, then the optional CTC head and the
// vocabulary. A failure in a required part throws at once, so a caller never receives a partly
// filled set.
AsrModels AsrModels::load(const fs::path& folder, const std::optional<MLModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision,
                          std::optional<MLComputeUnits> encoderComputeUnits, const DownloadProgressHandler& progress) {
    const auto& log = logger();
    log.info("Loading ASR models from: " + folder.string());
    const MLModelConfiguration config = configuration.value_or(defaultConfiguration());
    // The last component of the given folder does not matter, only its parent: any folder under /m
    // leads to the version's own folder under /m.
    const fs::path repoFolder = repositoryDirectory(folder, version);
    // The hub is given the parent, while the local CTC head and the vocabulary are read from
    // repoFolder itself.
    const fs::path root = repoFolder.parent_path();
    const Repo repo = version.repo();
    const auto variant = variantOf(version, encoderPrecision);
    const auto files = modelFileNames(version, encoderPrecision);

    AsrModels models;
    models.configuration = config;
    // Must be set before usesSplitFrontend is asked below: the default is v3, which would demand
    // an encoder from a fused set.
    models.version = version;

    // The preprocessor runs on the CPU beside a separate encoder; a fused one carries the encoder.
    const std::string preprocessor(preprocessorFileName);
    // Passes a null on without logging, and the checks below turn it into an error.
    const auto loadFrontEnd = [&](const std::string& name, MLComputeUnits units) {
        auto model = cacheLoad(repo, name, root, units, variant, progress);
        if (model) log.info("Loaded " + name + " with compute units: " + computeUnitsLogName(units));
        return model;
    };
    // The encoder's separate compute units apply only to a split set. A fused preprocessor does
    // the encoder's work and so runs on the configured units instead of the CPU.
    if (version.hasFusedEncoder()) {
        models.preprocessor = loadFrontEnd(preprocessor, config.computeUnits);
    } else {
        models.preprocessor = loadFrontEnd(preprocessor, MLComputeUnits::cpuOnly);
        models.encoder = loadFrontEnd(files.encoder, encoderComputeUnits.value_or(config.computeUnits));
    }
    if (!models.preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
    // A null encoder is normal for a fused set, so the error depends on the version as well as the
    // pointer.
    if (models.usesSplitFrontend() && !models.encoder)
        throw AsrModelsError::loadingFailed("Failed to load encoder model (required for split frontend)");

    models.decoder = cacheLoad(repo, files.decoder, root, config.computeUnits, variant, progress);
    if (!models.decoder) throw AsrModelsError::loadingFailed("Failed to load decoder model");

    models.joint = cacheLoad(repo, files.joint, root, config.computeUnits, variant, progress);
    if (!models.joint) {
        std::string message = "Failed to load joint model " + files.joint;
        // The hint is added for the whole v3 family, so redux, ultra and vedori2 get it too, since
        // they share the v3 joint file.
        if (version.isV3Family()) message += " (required for v3; delete the models directory to force a fresh download)";
        throw AsrModelsError::loadingFailed(message);
    }
    log.info("Loaded " + files.joint);

    // Two sources are tried in order: a bundle in the set's own folder, then a repository of its
    // own. Failing both leaves ctcHead null and the load goes on.
    if (version == AsrModelVersion::tdtCtc110m) {
        const fs::path local = repoFolder / std::string(ctcHeadFileName);
        if (existsAt(local)) {
            try {
                // A failure here is only logged. ctcHead stays null, which is what sends control
                // to the second source.
                models.ctcHead = loadMLModel(local, withUnits(config.computeUnits, false));
                log.info("[Beta] Loaded CTC head model from local directory");
            } catch (const std::exception&) {
                log.warning("CTC head model found but failed to load: " + local.string());
            }
        }
        if (!models.ctcHead) {
            // Optional: without it the set still works.
            try {
                // A different repository from the rest of the set but under the same root, and
                // without a variant because precision belongs to the v3 encoder.
                models.ctcHead = cacheLoad(Repo::parakeetCtc110m, std::string(ctcHeadFileName), root,
                                           config.computeUnits, std::nullopt, progress);
                if (models.ctcHead) log.info("[Beta] Loaded CTC head model from HF repo");
            } catch (const std::exception& e) {
                log.warning("CTC head model not available: " + DownloadUtils::localizedDescription(e));
            }
        }
    }

    // Comes after the bundles because on a first run the folder is filled by their download. Read
    // earlier, the file could be missing from a set that is about to be fetched.
    models.vocabulary = loadVocabulary(repoFolder / files.vocabulary);
    log.info("Successfully loaded all ASR models with optimized compute units");
    return models;
}

// Precision is fixed at int8, which matters for v3 alone.
AsrModels AsrModels::loadFromCache(const std::optional<MLModelConfiguration>& configuration, AsrModelVersion version,
                                   std::optional<MLComputeUnits> encoderComputeUnits,
                                   const DownloadProgressHandler& progress) {
    return load(defaultCacheDirectory(version), configuration, version, ParakeetEncoderPrecision::int8,
                encoderComputeUnits, progress);
}

// Has no retry of its own and forwards to load. The version is fixed at v3, so a folder of another
// version leads to the v3 folder beside it.
AsrModels AsrModels::loadWithAutoRecovery(const std::optional<fs::path>& folder,
                                          const std::optional<MLModelConfiguration>& configuration,
                                          std::optional<MLComputeUnits> encoderComputeUnits,
                                          const DownloadProgressHandler& progress) {
    return load(folder.value_or(MLModelConfigurationUtils::defaultModelsDirectory(Repo::parakeetV3)), configuration,
                AsrModelVersion::v3, ParakeetEncoderPrecision::int8, encoderComputeUnits, progress);
}

// Uses the folder exactly as given, whereas load swaps its last component for the repository
// folder. Nothing is fetched, so a missing required file ends in modelNotFound.
AsrModels AsrModels::loadLocal(const fs::path& folder, AsrModelVersion version,
                               const std::optional<MLModelConfiguration>& configuration,
                               ParakeetEncoderPrecision encoderPrecision,
                               std::optional<MLComputeUnits> encoderComputeUnits) {
    const MLModelConfiguration config = configuration.value_or(defaultConfiguration());
    const auto files = modelFileNames(version, encoderPrecision);

    AsrModels models;
    models.configuration = config;
    models.version = version;
    // Read before the bundles so that a bad vocabulary fails before any model is loaded.
    models.vocabulary = loadVocabulary(folder / files.vocabulary);
    // Checks for gaps rather than counting: for v2 the ids 0 to 1023 must all be there, and a file
    // with 1024 entries that lacks id 5 is refused. Ids from the blank upwards are allowed and not
    // examined.
    for (std::int64_t id = 0; id < version.blankId(); ++id) {
        if (!models.vocabulary.count(static_cast<int>(id)))
            throw AsrModelsError::loadingFailed("Local vocabulary must contain every token before the blank ID");
    }
    if (models.vocabulary.empty())
        throw AsrModelsError::loadingFailed("Local vocabulary must contain every token before the blank ID");

    // Tests for the file first so that an absent bundle is reported by name and path, apart from
    // one that is present but does not load.
    const auto bundle = [&](const std::string& name, MLComputeUnits units) {
        const fs::path path = folder / name;
        if (!existsAt(path)) throw AsrModelsError::modelNotFound(name, path);
        return loadMLModel(path, withUnits(units, config.allowLowPrecisionAccumulationOnGPU));
    };
    if (!version.hasFusedEncoder())
        models.encoder = bundle(files.encoder, encoderComputeUnits.value_or(config.computeUnits));
    // Looked for whatever the version. Its absence is accepted, but once present it must load,
    // because an exception here is not caught as it is in load.
    if (existsAt(folder / std::string(ctcHeadFileName)))
        models.ctcHead = bundle(std::string(ctcHeadFileName), config.computeUnits);
    // Same rule as in load: CPU beside a separate encoder, configured units when the encoder is
    // fused in.
    models.preprocessor = bundle(std::string(preprocessorFileName),
                                 version.hasFusedEncoder() ? config.computeUnits : MLComputeUnits::cpuOnly);
    models.decoder = bundle(files.decoder, config.computeUnits);
    models.joint = bundle(files.joint, config.computeUnits);
    return models;
}

// Looks in the repository folder beside the given one, as load does, and tests presence only. A
// damaged bundle still counts as there; isModelValid goes further and loads each one.
bool AsrModels::modelsExist(const fs::path& folder, AsrModelVersion version, ParakeetEncoderPrecision precision) {
    const fs::path repoFolder = repositoryDirectory(folder, version);
    // Qualified because the static member of the same name, which takes no arguments, hides the
    // free function inside the class.
    for (const auto& name : ::vocalith::requiredModelNames(version, precision))
        if (!existsAt(repoFolder / name)) return false;
    return existsAt(repoFolder / modelFileNames(version, precision).vocabulary);
}

bool AsrModels::modelsExist(const fs::path& folder) {
    const auto lower = [](std::string s) {
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which bytes of non-ASCII paths can have where char is signed.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string path = lower(folder.string());
    AsrModelVersion version = AsrModelVersion::v3;
    // The first match wins, so this order decides when a path contains more than one folder name.
    // Changing it can change the version chosen.
    for (const auto candidate : {AsrModelVersion::tdtCtc110m, AsrModelVersion::v2, AsrModelVersion::v3,
                                 AsrModelVersion::redux, AsrModelVersion::ultra, AsrModelVersion::vedori2,
                                 AsrModelVersion::tdtJa}) {
        // Both sides are lowered, so case does not matter, and the name may occur anywhere in the
        // path, not just at its end.
        if (path.find(lower(std::string(AsrModelVersion(candidate).repo().folderName()))) != std::string::npos) {
            version = candidate;
            break;
        }
    }
    return modelsExist(folder, version, ParakeetEncoderPrecision::int8);
}

bool AsrModels::isModelValid(AsrModelVersion version, ParakeetEncoderPrecision precision) {
    const auto& log = logger();
    const fs::path folder = defaultCacheDirectory(version);
    // The cheap presence check comes first. It also covers the vocabulary, which is not parsed
    // here.
    if (!modelsExist(folder, version, precision)) {
        log.info("Model validation failed: model files not found");
        return false;
    }
    const fs::path repoFolder = repositoryDirectory(folder, version);
    const auto files = modelFileNames(version, precision);
    // Pairs a label for the log with the file name. The encoder is added only for a split set,
    // since a fused one has no such bundle to test.
    std::vector<std::pair<std::string, std::string>> bundles{{"Preprocessor", std::string(preprocessorFileName)}};
    if (!version.hasFusedEncoder()) bundles.emplace_back("Encoder", files.encoder);
    bundles.emplace_back("Decoder", files.decoder);
    bundles.emplace_back("Joint", files.joint);
    MLModelConfiguration config;
    // CPU only, whatever units the set will run on later, so a true answer says nothing about
    // loading on the other units.
    config.computeUnits = MLComputeUnits::cpuOnly;
    for (const auto& [label, name] : bundles) {
        try {
            // The model is dropped at once; only whether loading throws counts.
            loadMLModel(repoFolder / name, config);
        } catch (const std::exception& e) {
            log.error("Model validation failed: " + label + " - " + DownloadUtils::localizedDescription(e));
            return false;
        }
    }
    return true;
}

namespace {

// Fetches the vocabulary from the hub when the repository download left it out.
void ensureVocabulary(AsrModelVersion version, ParakeetEncoderPrecision precision, const fs::path& repoFolder) {
    // The name depends on the version, for instance vocab.json for tdtJa.
    const std::string name = modelFileNames(version, precision).vocabulary;
    const fs::path path = repoFolder / name;
    if (existsAt(path)) return;
    const auto& log = logger();
    log.info("Vocabulary " + name + " missing after model download; fetching directly");
    const std::string url = ModelRegistry::resolveModel(std::string(version.repo().remotePath()), name, "main");
    const std::string body = DownloadUtils::fetchFile(url, name, 4, 1.0);
    // Does nothing when the folder is already there.
    fs::create_directories(repoFolder);
    // The presence test above accepts whatever file has this name, so a half-written one would
    // pass as complete on the next run; hence the atomic write.
    if (const auto ec = platform::paths::writeAtomically(path, body)) throw fs::filesystem_error("write vocabulary", path, ec);
    // Whole kilobytes, rounded down: 2047 bytes are logged as 1 KB.
    log.info("Downloaded vocabulary " + name + " (" + std::to_string(body.size() / 1024) + " KB)");
}

}  // namespace

// Makes sure the files are on disk by loading each bundle once through the hub, then adds the
// vocabulary if needed. Exceptions from the hub or the file system reach the caller.
fs::path AsrModels::download(const std::optional<fs::path>& folder, bool force, AsrModelVersion version,
                             ParakeetEncoderPrecision encoderPrecision, const DownloadProgressHandler& progress) {
    const auto& log = logger();
    const fs::path target = folder.value_or(defaultCacheDirectory(version));
    log.info("Downloading ASR models to: " + target.string());
    const fs::path repoFolder = repositoryDirectory(target, version);
    const fs::path root = repoFolder.parent_path();
    const auto variant = variantOf(version, encoderPrecision);

    if (!force) {
        // Presence is enough to skip the download; the files are not opened. A set that is present
        // but damaged is fetched anew by passing force.
        if (modelsExist(target, version, encoderPrecision)) {
            log.info("ASR models already present at: " + target.string());
            return target;
        }
    } else if (existsAt(repoFolder) || fs::is_symlink(repoFolder)) {
        // Only the repository folder the cache fills is removed, never the path as given: a
        // folder named otherwise may hold anything.
        std::error_code ec;
        // For a symbolic link this removes the link and leaves its target alone. The is_symlink
        // test above lets a link through even when its target is gone.
        fs::remove_all(repoFolder, ec);
        if (ec) throw fs::filesystem_error("remove model folder", repoFolder, ec);
    }

    const auto files = modelFileNames(version, encoderPrecision);
    // There is no caller configuration here, so the default units stand in for it.
    const auto units = defaultConfiguration().computeUnits;
    std::vector<std::pair<std::string, MLComputeUnits>> bundles;
    if (version.hasFusedEncoder()) {
        // Split and fused sets follow the same unit rule as load: the preprocessor gets the CPU
        // only when a separate encoder exists.
        bundles = {{std::string(preprocessorFileName), units}, {files.decoder, units}, {files.joint, units}};
    } else {
        bundles = {{std::string(preprocessorFileName), MLComputeUnits::cpuOnly},
                   {files.encoder, units},
                   {files.decoder, units},
                   {files.joint, units}};
    }
    // One call per bundle because the units differ between them. The returned models are
    // discarded, as only the files they leave behind are wanted.
    for (const auto& [name, bundleUnits] : bundles)
        ModelHub::loadModels(version.repo(), {name}, root, bundleUnits, variant, DownloadConfig{}, progress);

    // Must follow the loop, since the repository download may already have brought the file.
    ensureVocabulary(version, encoderPrecision, repoFolder);
    log.info("Successfully downloaded ASR models");
    // Returns the folder as given, not the repository folder, so the caller can hand it to load,
    // which works out the same repository folder again.
    return target;
}

AsrModels AsrModels::downloadAndLoad(const std::optional<fs::path>& folder,
                                     const std::optional<MLModelConfiguration>& configuration, AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision,
                                     std::optional<MLComputeUnits> encoderComputeUnits,
                                     const DownloadProgressHandler& progress) {
    // force is false, so a set that is already present is reused and only load does any work.
    const fs::path target = download(folder, false, version, encoderPrecision, progress);
    return load(target, configuration, version, encoderPrecision, encoderComputeUnits, progress);
}

}  // namespace vocalith
