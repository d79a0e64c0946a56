/*
 * Makes sure that PocketTTS files are on disk and returns their paths, or for a voice its parsed
 * data. Whole model bundles go through downloadBundle, which leaves the transfer to DownloadUtils;
 * single files go through fetchSingleFile, which checks the body before it replaces the target.
 * ensureModels serves the language pack and tops up cached packs with small files they lack, the
 * two encoder functions serve voice cloning, and ensureVoice serves one voice at a time. Required
 * files throw on failure, while optional ones log and let the caller carry on.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsResourceDownloader.h"

#include <exception>
#include <functional>
#include <algorithm>
#include <vector>
#include <string>
#include <system_error>

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/RetryPolicy.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/core/Error.h"
#include "platform/paths/AtomicFile.h"

namespace vocalith::PocketTtsResourceDownloader {
namespace {

namespace fs = std::filesystem;
namespace Names = ModelNames::PocketTTS;
using DownloadUtils::RepositoryLock;

const AppLogger& logger() {
    static const AppLogger log("PocketTtsResourceDownloader");
    return log;
}

// Text for a log line from whatever was caught, so the catch-all handlers need not know the
// exception's type.
std::string describe(std::exception_ptr e) { return platform::errorFromException(e)->description(); }

std::string precisionName(PocketTtsPrecision precision) {
    return precision == PocketTtsPrecision::int8 ? "int8" : "fp16";
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The folder shared by all languages: each pack lies in a subdirectory of it, beside the shared
// Mimi encoder and the recovery matrix. Without a directory from the caller the TTS cache
// directory is the base.
fs::path repositoryFolder(const std::optional<fs::path>& directory) {
    const fs::path base = directory ? *directory : TtsCacheDirectory::ensure();
    return base / std::string(PocketTtsConstants::defaultModelsSubdirectory) /
           std::string(Repo(Repo::pocketTts).folderName());
}

std::string fileUrl(const std::string& path) { return ModelRegistry::resolveModel(std::string(repoId), path, "main"); }

// A body that would not load is never written: `check` throws for it.
using BodyCheck = std::function<void(const std::string& body)>;

// Accepts a body of exactly `bytes` bytes. These files are bare arrays with no header to check, so
// a truncated body or an error page sent with status 200 is caught by its length.
BodyCheck fixedSize(std::string name, std::size_t bytes) {
    return [name = std::move(name), bytes](const std::string& body) {
        if (body.size() != bytes)
            throw PocketTTSError::corruptedModel(name + " (" + std::to_string(body.size()) + " bytes, expected " +
                                                 std::to_string(bytes) + ")");
    };
}

// One GET through the hub's session, no token, resume or retry; the body, once checked, replaces
// the target atomically. Returns the byte count.
std::size_t fetchSingleFile(const std::string& url, const fs::path& target, const std::string& description,
                            const BodyCheck& check, std::stop_token stop, bool logFetch = true) {
    if (logFetch) logger().debug("Fetching " + description + " from " + url);
    platform::http::Request request;
    request.url = url;
    auto result = DownloadUtils::fetchCapped(ModelHub::session(), request, description,
                                             DownloadUtils::maxFetchedFileBytes, stop);
    // Over libcurl every answer is HTTP; −1 stands for one that is not, should the transport change.
    const int status = result.response.status > 0 ? result.response.status : -1;
    // Any status outside 200 to 299 throws before the body is looked at, so the text of a 404
    // answer cannot end up in the target file.
    if (status < 200 || status > 299) throw AssetDownloader::Error::invalidResponse(description, status);
    // Runs ahead of the write: when it throws, whatever the target held before is still there. An
    // empty function means no check.
    if (check) check(result.body);
    if (const auto ec = platform::paths::writeAtomically(target, result.body))
        throw fs::filesystem_error("write " + description, target, ec);
    return result.body.size();
}

// Deletes the step model of the precision not asked for: an fp16 request removes the V2 file, an
// int8 request the plain one. A later request that requires the removed file finds the pack
// incomplete and downloads again. Failure to delete is logged and otherwise ignored, since the
// leftover does no harm to the load.
void removeUnusedVariant(const fs::path& languageRoot, PocketTtsPrecision precision) {
    const std::string name(precision == PocketTtsPrecision::fp16 ? Names::flowlmStepV2File : Names::flowlmStepFile);
    const fs::path path = languageRoot / name;
    if (!DownloadUtils::existsNoFollow(path)) return;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) logger().warning("Failed to remove unused PocketTTS variant " + name + ": " + ec.message());
    else logger().info("Removed unused PocketTTS variant on disk: " + name);
}

// Local counterpart of constantsRemotePath: both place a file in the constants folder of a pack,
// here as a filesystem path.
fs::path constantsFile(const fs::path& languageRoot, std::string_view name) {
    return languageRoot / std::string(Names::constantsBinDir) / std::string(name);
}

// Joined with "/" by hand because the result becomes part of a URL, where the separator does not
// depend on the platform.
std::string constantsRemotePath(PocketTtsLanguage language, std::string_view name) {
    return language.repoSubdirectory() + "/" + std::string(Names::constantsBinDir) + "/" + std::string(name);
}

// Unlike the two backfills below, this one lets errors out; ensureModels catches them and turns
// them into a warning that says which feature is affected.
void backfillBosBeforeVoice(PocketTtsLanguage language, const fs::path& languageRoot, std::stop_token stop) {
    const fs::path target = constantsFile(languageRoot, "bos_before_voice.bin");
    if (present(target)) return;
    fs::create_directories(target.parent_path());
    const std::string url = fileUrl(constantsRemotePath(language, "bos_before_voice.bin"));
    const std::string raw(language.rawValue());
    logger().info("Backfilling bos_before_voice.bin for cached " + raw + " pack...");
    const std::string description = "bos_before_voice.bin (" + raw + ")";
    const auto bytes =
        fetchSingleFile(url, target, description, fixedSize("bos_before_voice.bin", bosBeforeVoiceBytes), stop);
    logger().info("Wrote bos_before_voice.bin (" + std::to_string(bytes) + " bytes)");
}

// Swallows every failure at debug level, because a pack may have no such file and the models work
// without it. speakerProjection in the model store reports the gap if cloning needs the matrix.
void backfillSpeakerProjection(PocketTtsLanguage language, const fs::path& languageRoot, std::stop_token stop) {
    const std::string name(Names::speakerProjWeightFile);
    const fs::path target = constantsFile(languageRoot, name);
    if (present(target)) return;
    const std::string raw(language.rawValue());
    try {
        fs::create_directories(target.parent_path());
        const std::string url = fileUrl(constantsRemotePath(language, name));
        const auto bytes =
            fetchSingleFile(url, target, name + " (" + raw + ")", fixedSize(name, projectionBytes), stop);
        logger().info("Backfilled " + name + " for " + raw + " (" + std::to_string(bytes) + " bytes)");
    } catch (...) {
        logger().debug("No " + name + " for " + raw + " (" + describe(std::current_exception()) +
                       "); voice cloning there is unaffected or unsupported.");
    }
}

void backfillEncoderRecoverPinv(const fs::path& root, std::stop_token stop) {
    const std::string name(Names::encoderRecoverPinvFile);
    const fs::path target = root / name;
    if (present(target)) return;
    try {
        // The matrix belongs to the repository folder, not to a pack, so the language lock that
        // ensureModels already holds does not cover it: two languages could be fetching it at
        // once. The order is language folder first, then repository folder.
        RepositoryLock lock(root);
        fs::create_directories(root);
        const std::string url = fileUrl(name);
        logger().info("Fetching " + name + " (voice-clone reprojection)...");
        logger().debug("Fetching " + name + " from " + url);
        // The final false suppresses the log line inside fetchSingleFile, as the URL has just been
        // logged here.
        const auto bytes = fetchSingleFile(url, target, name, fixedSize(name, projectionBytes), stop, false);
        logger().info("Wrote " + name + " (" + std::to_string(bytes) + " bytes)");
    } catch (...) {
        logger().warning("Failed to fetch " + name + ": " + describe(std::current_exception()) +
                         ". Non-English live voice cloning will not re-project correctly until it is available; "
                         "other paths are unaffected.");
    }
}

// A bundle counts as cached only when complete, so an interrupted download resumes; other
// entries by a plain existence test.
bool cached(const fs::path& languageRoot, const ModelNames::FileSet& required) {
    return std::ranges::all_of(required, [&](const std::string& name) {
        return !DownloadUtils::isModelFileMissingOrIncomplete(name, languageRoot);
    });
}

// Fetches one subdirectory of the PocketTTS repository into `root`. An empty `skip` filters
// nothing, which is what the encoder downloads pass.
void downloadBundle(const std::string& subdirectory, const fs::path& root, const DownloadProgressHandler& progress,
                    const DownloadUtils::ShouldSkip& skip, std::stop_token stop) {
    DownloadUtils::downloadSubdirectory(Repo::pocketTts, subdirectory, root, DownloadConfig::defaultConfig(), progress,
                                        skip, stop);
}

}  // namespace

// Decides from the path alone whether a repository file is left out of a language pack download.
// It drops stray files, source .mlpackage bundles, compiled models that are not required and
// anything under a folder named "constants"; the rest is fetched.
bool shouldSkipRepoFile(const std::string& path, const ModelNames::FileSet& requiredModels) {
    std::vector<std::string_view> components;
    // Splits on "/": "a/b.bin" gives "a" and "b.bin". A path without a slash gives one component
    // and an empty path one empty component, so back() below is valid. The views point into `path`
    // and must not outlive it.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        components.push_back(std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos
                                                                                              : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const std::string_view last = components.back();
    if (last == ".DS_Store" || last == "verify.wav") return true;
    if (last.ends_with(".mlpackage") || path.find(".mlpackage/") != std::string::npos) return true;
    for (const auto component : components) {
        // The first component ending in .mlmodelc decides for everything inside it:
        // x.mlmodelc/weights/w.bin is skipped unless x.mlmodelc is required. The break keeps a
        // compiled model nested inside a required one from being judged by its own name.
        if (component.ends_with(".mlmodelc")) {
            if (!requiredModels.contains(std::string(component))) return true;
            break;
        }
    }
    // Compares whole components, so a folder called constants_bin is kept and only one named
    // exactly "constants" is skipped.
    return std::ranges::find(components, std::string_view("constants")) != components.end();
}

// Returns the folder of the language pack, which the model store keeps as its root. A complete
// pack is only topped up with small files; otherwise the pack is downloaded with the unneeded
// models filtered out.
fs::path ensureModels(PocketTtsLanguage language, const std::optional<fs::path>& directory,
                      PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                      const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path root = repositoryFolder(directory);
    const std::string subdirectory = language.repoSubdirectory();
    const fs::path languageRoot = root / subdirectory;
    const std::string raw(language.rawValue());
    const auto required = Names::requiredModels(precision, placement);
    const bool wide = language.transformerLayers() == 24;
    // Taken before the cache test, so that a caller who waited for another's download finds the
    // finished pack instead of fetching it again.
    RepositoryLock lock(languageRoot);

    if (cached(languageRoot, required)) {
        logger().info("PocketTTS " + raw + " (" + precisionName(precision) + ") models found in cache");
        removeUnusedVariant(languageRoot, precision);
        // A missing file here limits cloned voices but not the pack as a whole, so the cached
        // models are still returned.
        try {
            backfillBosBeforeVoice(language, languageRoot, stop);
        } catch (...) {
            logger().warning("Failed to backfill bos_before_voice.bin for " + raw + ": " +
                             describe(std::current_exception()) +
                             ". Cloned-voice v1 prefill will fail until this file is available; shipped snapshot "
                             "voices are unaffected.");
        }
        // The projection files are fetched for 24-layer packs, which can clone through the shared
        // encoder; the model store directs 6-layer packs to the pack-local encoder.
        if (wide) {
            backfillSpeakerProjection(language, languageRoot, stop);
            backfillEncoderRecoverPinv(root, stop);
        }
        return languageRoot;
    }

    logger().info("Downloading PocketTTS " + raw + " (" + precisionName(precision) +
                  ") language pack from HuggingFace (" + subdirectory + ")...");
    downloadBundle(subdirectory, root, progressHandler,
                   [&](const std::string& path) { return shouldSkipRepoFile(path, required); }, stop);
    // The download filter already leaves out models that are not required, so what this removes is
    // left over from an earlier request with the other precision.
    removeUnusedVariant(languageRoot, precision);
    // A download can succeed without bringing the state model. Checking here gives an error that
    // names the file and the place to install it, rather than a failure later when the model is
    // opened.
    if (placement == PocketTtsModelPlacement::aneState && !present(languageRoot / std::string(Names::pocketStateFile)))
        throw PocketTTSError::modelNotFound(
            std::string(Names::pocketStateFile) +
            " is required for the `.aneState` placement but is not published upstream. Install the "
            "multifunction state model built in-house (bundle pocket_flowlm_mf_state.mlmodelc) at " +
            languageRoot.string() + ".");
    // The recovery matrix lies outside the language subdirectory just downloaded, so it needs a
    // fetch of its own.
    if (wide) backfillEncoderRecoverPinv(root, stop);
    return languageRoot;
}

// Provides the encoder shared by all languages, at the top of the repository folder. There is
// nothing to fall back to after this one, so failure throws, whereas ensurePackMimiEncoder returns
// nullopt.
fs::path ensureMimiEncoder(const std::optional<fs::path>& directory, std::stop_token stop) {
    const fs::path root = repositoryFolder(directory);
    const std::string name(Names::mimiEncoderFile);
    const fs::path target = root / name;
    if (present(target)) {
        logger().info("Mimi encoder found in cache");
        return target;
    }
    fs::create_directories(root);
    logger().info("Downloading Mimi encoder for voice cloning...");
    downloadBundle(name, root, {}, {}, stop);
    // The download call returning is not taken as proof: the target itself has to exist.
    if (!present(target)) throw PocketTTSError::downloadFailed("Failed to download Mimi encoder model");
    return target;
}

// Tries for the encoder belonging to one language and returns nullopt when it cannot be had, upon
// which loadMimiEncoderIfNeeded turns to the shared encoder. At most two downloads are made: one
// that may resume partial files, then one from an empty folder.
std::optional<fs::path> ensurePackMimiEncoder(PocketTtsLanguage language, const std::optional<fs::path>& directory,
                                              std::stop_token stop) {
    const std::string raw(language.rawValue());
    const std::string name(Names::mimiEncoderV3File);
    try {
        const fs::path root = repositoryFolder(directory);
        const std::string path = language.repoSubdirectory() + "/" + name;
        const fs::path target = root / path;
        // Evaluated anew at each call, since the state on disk changes between the downloads. It
        // tests the bundle's completeness, not just that the folder exists.
        const auto complete = [&] { return !DownloadUtils::isModelFileMissingOrIncomplete(name, target.parent_path()); };
        if (complete()) return target;
        RepositoryLock lock(target);
        fs::create_directories(root);
        logger().info("Downloading per-language Mimi encoder for " + raw + " voice cloning...");
        downloadBundle(path, root, {}, {}, stop);
        if (complete()) return target;
        logger().warning("Per-language Mimi encoder bundle for " + raw +
                         " is corrupt after resume; clearing and re-downloading once...");
        std::error_code ec;
        // Files left by the first attempt would be resumed again with the same result, so the
        // bundle is cleared before the second.
        fs::remove_all(target, ec);
        downloadBundle(path, root, {}, {}, stop);
        if (complete()) return target;
        logger().warning("Per-language Mimi encoder unavailable or incomplete for " + raw +
                         "; falling back to the shared encoder + reprojection.");
        return std::nullopt;
    } catch (...) {
        const auto error = std::current_exception();
        // Cancellation has to reach the caller; as nullopt it would set off the download of the
        // shared encoder that the user no longer wants.
        if (RetryPolicy::isCancellation(error)) throw;
        logger().warning("Failed to fetch per-language Mimi encoder for " + raw + ": " + describe(error) +
                         ". Falling back to the shared encoder + reprojection.");
        return std::nullopt;
    }
}

// Returns the voice from the pack's constants folder, downloading it when it is absent or does not
// load. The file name is built from the sanitized name, and a name of which nothing remains is
// refused before any path is formed.
PocketTtsVoiceData ensureVoice(std::string_view name, PocketTtsLanguage language, const fs::path& languageRoot,
                               std::stop_token stop) {
    const std::string sanitized = PocketTtsConstantsLoader::sanitizedVoiceName(name);
    if (sanitized.empty()) throw PocketTTSError::processingFailed("Invalid voice name: " + std::string(name));
    const std::string fileName = sanitized + ".safetensors";
    const fs::path file = languageRoot / std::string(Names::constantsBinDir) /
                          fs::path(std::u8string(fileName.begin(), fileName.end()));
    // Held over the check, the fetch and the final load, so a second request for the same voice
    // waits and then finds the file.
    RepositoryLock lock(languageRoot);
    if (present(file)) {
        try {
            return PocketTtsConstantsLoader::loadVoice(name, languageRoot);
        } catch (const PocketTtsConstantsLoader::LoadError& e) {
            // A cached file that does not load is fetched once more.
            logger().warning("Cached voice '" + sanitized + "' does not load (" + e.message() + "); fetching it again");
        }
    }
    const std::string url = fileUrl(constantsRemotePath(language, fileName));
    const std::string raw(language.rawValue());
    logger().info("Downloading voice '" + sanitized + "' for " + raw + " from HuggingFace (" + fileName + ")...");
    // The body is parsed once for the sake of the exception and the result dropped, so a damaged
    // download is not written over the cached file.
    const auto bytes = fetchSingleFile(
        url, file, sanitized + " voice prompt (" + raw + ")",
        [&](const std::string& body) { PocketTtsConstantsLoader::readVoiceCacheSnapshot(body, sanitized); }, stop);
    // Whole kilobytes, rounded down: 2047 bytes are logged as 1 KB.
    logger().info("Downloaded voice '" + sanitized + "' (" + std::to_string(bytes / 1024) + " KB)");
    // Read back from disk, so a fresh voice takes the same path as a cached one. A failure at this
    // point is passed to the caller without another attempt.
    return PocketTtsConstantsLoader::loadVoice(name, languageRoot);
}

}  // namespace vocalith::PocketTtsResourceDownloader
