/*
 * Locates the Kokoro models, dictionaries and lexicons on disk and fetches the ones that are
 * absent. The folder tree is the only state the functions share, so each call tests the files
 * again and a run that broke off resumes with what is still missing. ensureModels settles a
 * variant's repository folder, and the Mandarin and Japanese functions then fill subfolders of the
 * folder they are given. Files arrive by three routes: repository or subdirectory downloads
 * through DownloadUtils, single bodies through getFile and writeAtomically, and descriptors run by
 * AssetDownloader. Functions that return an optional path turn failures into none but let
 * cancellation through.
 */
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneDownloadFiles.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/cache/ModelCache.h"
#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/FileDownload.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneModelCacheMigration.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"

namespace vocalith {

namespace fs = std::filesystem;
using namespace kokorodownload;

namespace {

// Addresses use what effectiveRepo returns for this id, while the log lines print the id itself.
const std::string repoId = "Quenmar/kokoro-82m-coreml";

// A directory given by the caller is the root as it stands; "Models" is added only below the
// default cache. "/data" stays "/data" and does not become "/data/Models".
fs::path modelsRoot(const KokoroAneResourceDownloader::OptionalPath& directory) {
    if (directory) return *directory;
    return TtsCacheDirectory::ensure() / KokoroAneResourceDownloader::modelsSubdirectory;
}

// Takes no variant, so the lexicon and G2P files kept here are shared by all variants that use the
// same root.
fs::path kokoroFolder(const KokoroAneResourceDownloader::OptionalPath& directory) {
    return modelsRoot(directory) / std::string(Repo(Repo::kokoro).folderName());
}

// An address that does not parse as http(s)://host/... cannot be formed.
std::string checkedURL(std::string url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0 || scheme + 3 >= url.size() ||
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        throw ModelRegistry::Error::invalidURL(url);
    return url;
}

// One GET of a repository file through the hub session; the body, or invalidResponse (status -1
// when the answer carried none).
std::string getFile(const std::string& url, const std::string& description, const std::stop_token& stop) {
    platform::http::Request request;
    request.url = url;
    auto [response, body] =
        DownloadUtils::fetchCapped(ModelHub::session(), request, description, DownloadUtils::maxFetchedFileBytes, stop);
    // Tested before the status, so a transfer broken off by a stop is reported as cancellation and
    // not as a bad answer.
    throwIfStopped(stop);
    const int status = response.status > 0 ? response.status : -1;
    if (status < 200 || status > 299) throw AssetDownloader::Error::invalidResponse(description, status);
    // A structured binding is not moved implicitly on return; without std::move the whole body
    // would be copied.
    return std::move(body);
}

// The direct fetch of one missing file into `destination`.
void fetchAssetFile(const std::string& path, const fs::path& destination, const std::string& description,
                    const std::stop_token& stop) {
    // The address is formed first, so an invalid one throws before any request is made.
    const std::string url = KokoroAneResourceDownloader::fileURL(path);
    KokoroAneResourceDownloader::logger().debug("Fetching " + description + " from " + url);
    // The whole body is held in memory and has passed the status check before the destination is
    // touched, so a failed request leaves no partial file behind.
    const std::string body = getFile(url, description, stop);
    writeAtomically(destination, body);
    // Integer division rounds down: a body of 1,023 bytes is logged as 0 KB.
    KokoroAneResourceDownloader::logger().info("Cached " + destination.filename().string() + " (" +
                                               std::to_string(body.size() / 1024) + " KB)");
}

// The names ensureModels looks for both before and after a download. A name added here makes
// existing caches that lack it count as incomplete and download again.
std::set<std::string> requiredFiles(KokoroAneVariant variant) {
    std::set<std::string> names = ModelNames::KokoroAne::requiredCoreMLModels();
    names.insert(std::string(ModelNames::KokoroAne::vocab));
    switch (variant) {
        case KokoroAneVariant::mandarin:
            names.insert(std::string(ModelNames::KokoroAne::defaultVoiceFileZh));
            // Mandarin also needs this model, so a cache holding the Core ML models, vocabulary
            // and voice but not this entry still triggers a download.
            names.insert(std::string(ModelNames::KokoroAne::g2pwModelZh));
            break;
        case KokoroAneVariant::japanese:
            names.insert(std::string(ModelNames::KokoroAne::defaultVoiceFileJa));
            break;
        default:
            names.insert(std::string(ModelNames::KokoroAne::defaultVoiceFile));
            break;
    }
    return names;
}

// Tests presence alone, not size or content. The result follows the set's sorted order, which
// keeps the names in an error message in a stable order.
std::vector<std::string> missingBelow(const fs::path& folder, const std::set<std::string>& names) {
    std::vector<std::string> missing;
    for (const auto& n : names)
        if (!existsNoFollow(folder / n)) missing.push_back(n);
    return missing;
}

}  // namespace

// A function-local static is built on the first call, under the language's thread-safe
// initialization, so other source files can log without depending on the order in which globals
// are constructed.
const AppLogger& KokoroAneResourceDownloader::logger() {
    static const AppLogger log("KokoroAneResourceDownloader");
    return log;
}

std::string KokoroAneResourceDownloader::fileURL(std::string_view path) {
    // Only the path is percent-encoded here; the base address and repository id are joined as they
    // come, and checkedURL then refuses a result containing spaces or control characters.
    return checkedURL(ModelRegistry::baseURL() + "/" + ModelRegistry::effectiveRepo(repoId) + "/resolve/main/" +
                      DownloadUtils::percentEncodedPath(std::string(path)));
}

// Builds the same path as ensureModels but tests nothing, so the folder returned may not exist
// yet.
fs::path KokoroAneResourceDownloader::repositoryDirectory(KokoroAneVariant variant, const OptionalPath& directory) {
    return modelsRoot(directory) / std::string(variant.repo().folderName());
}

fs::path KokoroAneResourceDownloader::ensureModels(KokoroAneVariant variant, const OptionalPath& directory,
                                                   const DownloadProgressHandler& progressHandler,
                                                   std::stop_token stop) {
    const fs::path root = modelsRoot(directory);
    const fs::path repo = root / std::string(variant.repo().folderName());
    const auto required = requiredFiles(variant);
    throwIfStopped(stop);
    // Has to come before the cache test: files that the migration puts into the repository folder
    // then count as present and spare the download.
    KokoroAneModelCacheMigrationCoordinator::shared().migrateIfNeeded(variant.repo(), root, repo, progressHandler,
                                                                      stop);
    // One missing name is enough to go on to the repository download; the list itself is only
    // reported if names are still missing afterwards.
    if (missingBelow(repo, required).empty()) {
        logger().info("Kokoro models (" + std::string(variant.rawValue()) + ") found in cache at " + repo.string());
        return repo;
    }
    logger().info("Downloading Kokoro models (" + std::string(variant.rawValue()) + ") from HuggingFace...");
    throwIfStopped(stop);
    // Receives the root and not the repository folder, while the check below looks in repo. Both
    // must therefore agree on the folder name taken from variant.repo().
    DownloadUtils::downloadRepo(variant.repo(), root, std::nullopt, {}, DownloadConfig::defaultConfig(),
                                progressHandler, stop);
    // A download that succeeds without the files would only fail later as "not loaded".
    if (const auto missing = missingBelow(repo, required); !missing.empty())
        throw KokoroAneError::downloadFailed("Kokoro models (" + std::string(variant.rawValue()) +
                                             ") still missing after download: " + joined(missing));
    return repo;
}

// Both tables are mandatory, so a failure here reaches the caller as an exception, unlike the
// jieba and g2pW assets, which may be absent.
fs::path KokoroAneResourceDownloader::ensureMandarinG2P(const Path& repoDirectory, const DownloadProgressHandler&,
                                                        std::stop_token stop) {
    const fs::path folder = repoDirectory / KokoroAneConstants::g2pSubdir;
    fs::create_directories(folder);
    for (const auto& name : {KokoroAneConstants::g2pPinyinPhrasesFile, KokoroAneConstants::g2pPinyinSingleFile}) {
        // Each file is tested on its own: if the second fetch fails, the first file stays and the
        // next call asks only for the second.
        if (existsNoFollow(folder / name)) continue;
        throwIfStopped(stop);
        logger().info("Downloading Mandarin G2P asset '" + name + "' from " + repoId + "/ANE-zh/assets/...");
        fetchAssetFile(KokoroAneConstants::g2pRemoteSubdir + "/" + name, folder / name, "Mandarin G2P asset " + name,
                       stop);
    }
    return folder;
}

// All three tables or none: a single failure gives none even when the others are on disk. Those
// already fetched stay and are skipped on the next call.
KokoroAneResourceDownloader::OptionalPath KokoroAneResourceDownloader::ensureMandarinJiebaHmm(
    const Path& repoDirectory, std::stop_token stop) {
    const fs::path folder = repoDirectory / KokoroAneConstants::g2pSubdir;
    try {
        fs::create_directories(folder);
    } catch (const std::exception& e) {
        logger().warning("Could not create jieba HMM cache dir: " + describe(e));
        return std::nullopt;
    }
    for (const auto& name : {KokoroAneConstants::jiebaHmmStartFile, KokoroAneConstants::jiebaHmmTransFile,
                             KokoroAneConstants::jiebaHmmEmitFile}) {
        if (existsNoFollow(folder / name)) continue;
        // Stands outside the try block, so a stop seen between two files leaves the function
        // directly.
        throwIfStopped(stop);
        logger().info("Downloading jieba HMM asset '" + name + "' from " + repoId + "/ANE-zh/assets/...");
        try {
            fetchAssetFile(KokoroAneConstants::g2pRemoteSubdir + "/" + name, folder / name, "jieba HMM asset " + name,
                           stop);
        } catch (const platform::CancellationError&) {
            // This handler must come before the general one, which would otherwise be able to take
            // a cancellation for an unavailable asset and return none.
            throw;
        } catch (const std::exception& e) {
            logger().warning("Jieba HMM asset '" + name + "' unavailable (" + describe(e) +
                             "); HMM segmentation disabled.");
            return std::nullopt;
        }
    }
    return folder;
}

// The two small files are fetched here but the model bundle is only looked for, so ensureModels or
// another step must have put it in place before this call can succeed.
KokoroAneResourceDownloader::OptionalPath KokoroAneResourceDownloader::ensureMandarinG2pw(const Path& repoDirectory,
                                                                                         std::stop_token stop) {
    const fs::path folder = repoDirectory / KokoroAneConstants::g2pwSubdir;
    try {
        fs::create_directories(folder);
    } catch (const std::exception& e) {
        logger().info("g2pW assets unavailable (could not create cache dir: " + describe(e) + ")");
        return std::nullopt;
    }
    for (const auto& name : {KokoroAneConstants::g2pwVocabFile, KokoroAneConstants::g2pwPolyphonicCharsFile}) {
        if (existsNoFollow(folder / name)) continue;
        throwIfStopped(stop);
        try {
            fetchAssetFile(KokoroAneConstants::g2pwRemoteSubdir + "/" + name, folder / name,
                           "Mandarin g2pW asset " + name, stop);
        } catch (const platform::CancellationError&) {
            throw;
        } catch (const std::exception& e) {
            logger().info("g2pW asset '" + name + "' unavailable (" + describe(e) +
                          ") \u2014 Mandarin G2P will run dict-only");
            return std::nullopt;
        }
    }
    const fs::path bundle = folder / KokoroAneConstants::g2pwModelBundle;
    // Tested last, so the vocabulary and character list are already cached when the bundle arrives
    // later, and the next call then succeeds without a request.
    if (!existsNoFollow(bundle)) {
        logger().info("g2pW CoreML bundle missing at " + bundle.string() + " \u2014 Mandarin G2P will run dict-only");
        return std::nullopt;
    }
    return folder;
}

// The keys must equal the names in japaneseG2PFiles, since the lookup goes by file name. An empty
// slot and an absent key have the same effect: neither size nor digest is checked.
const KokoroAneResourceDownloader::Pins& KokoroAneResourceDownloader::japaneseG2PPins() {
    static const Pins pins{{KokoroAneConstants::japaneseSystemDictionaryFile, {}},
                           {KokoroAneConstants::japaneseUnknownDictionaryFile, {}},
                           {KokoroAneConstants::japaneseCharCategoryFile, {}},
                           {KokoroAneConstants::japaneseConnectionMatrixFile, {}},
                           {KokoroAneConstants::japaneseWordListFile, {}}};
    return pins;
}

fs::path KokoroAneResourceDownloader::ensureJapaneseG2P(const Path& repoDirectory, std::stop_token stop) {
    return ensureJapaneseG2P(repoDirectory, japaneseG2PPins(), stop);
}

fs::path KokoroAneResourceDownloader::ensureJapaneseG2P(const Path& repoDirectory, const Pins& pins,
                                                        std::stop_token stop) {
    const fs::path folder = repoDirectory / KokoroAneConstants::g2pSubdir;
    fs::create_directories(folder);
    for (const auto& name : KokoroAneConstants::japaneseG2PFiles()) {
        const fs::path destination = folder / name;
        if (existsNoFollow(destination)) {
            try {
                // Presence is not enough here: the cached file is loaded as a test, and only one
                // that loads without an exception is kept. This costs a full load of each cached
                // file on every call.
                loadJapaneseAsset(name, destination);
                continue;
            } catch (const std::exception& e) {
                logger().warning("Cached Japanese G2P asset '" + name + "' rejected (" + describe(e) +
                                 "); re-downloading");
                std::error_code ignored;
                // remove_all also clears a directory standing under the file's name. The error
                // code keeps a failed removal from throwing, so the download is still attempted.
                fs::remove_all(destination, ignored);
            }
        }
        throwIfStopped(stop);
        logger().info("Downloading Japanese G2P asset '" + name + "' from " + repoId + "/ANE-ja/assets/...");
        const auto found = pins.find(name);
        const Pin pin = found == pins.end() ? Pin{} : found->second;
        // Checked on the finished temporary file: a file that misses its pin never takes the
        // place of the cached one.
        const auto checkedMover = [name, pin](const fs::path& temporary, const fs::path& destination) {
            // The size is compared first because it is cheap; the digest has to read the whole
            // file. A size of 0 means no size is pinned.
            if (pin.bytes > 0 && DownloadUtils::fileSize(temporary) != pin.bytes)
                throw KokoroAneError::downloadFailed("Japanese G2P asset " + name + " is not the " +
                                                     std::to_string(pin.bytes) + " bytes it is pinned to");
            // A plain string comparison, so a pin written in upper-case hex would never match a
            // lower-case digest.
            if (!pin.sha256.empty() && DownloadUtils::sha256OfFile(temporary) != pin.sha256)
                throw KokoroAneError::downloadFailed("Japanese G2P asset " + name +
                                                     " does not have the SHA-256 it is pinned to");
            AssetDownloader::defaultFileMover(temporary, destination);
        };
        AssetDownloader::Descriptor descriptor{"Japanese G2P asset " + name,
                                               fileURL(KokoroAneConstants::japaneseG2PRemoteSubdir + "/" + name),
                                               destination, true, AssetDownloader::TransferMode::file(checkedMover)};
        // A pinned size also becomes the transfer limit, so the limit follows the expected file
        // and not the descriptor's default.
        if (pin.bytes > 0) descriptor.maxBytes = pin.bytes;
        AssetDownloader::ensure(descriptor, ModelHub::session(), logger(), stop);
    }
    return folder;
}

fs::path KokoroAneResourceDownloader::ensureLexiconCache(const std::string& name, const OptionalPath& directory,
                                                         std::stop_token stop) {
    // The name becomes a path below K: anything but one plain file name could land elsewhere.
    if (!isPlainFileName(name)) throw KokoroAneError::downloadFailed("Invalid lexicon cache name: " + name);
    // Reached only with an accepted name, so a refused one creates no folder.
    const fs::path folder = kokoroFolder(directory);
    fs::create_directories(folder);
    const fs::path destination = folder / name;
    // Any existing entry is returned without being opened; damaged content would show only when
    // the caller reads it.
    if (existsNoFollow(destination)) return destination;
    throwIfStopped(stop);
    AssetDownloader::Descriptor descriptor{name, fileURL(name), destination, true,
                                           AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter),
                                           DownloadUtils::maxDocumentBytes};
    return AssetDownloader::ensure(descriptor, ModelHub::session(), logger(), stop);
}

KokoroAneResourceDownloader::OptionalPath KokoroAneResourceDownloader::ensureEnglishLexicon(
    const OptionalPath& directory, std::stop_token stop) {
    try {
        // Errors from the name check, folder creation and download all arrive here as exceptions,
        // so one handler covers them.
        return ensureLexiconCache("us_lexicon_cache.json", directory, stop);
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception& e) {
        logger().warning("English lexicon cache unavailable (" + describe(e) +
                         ") \u2014 falling back to BART G2P only");
        return std::nullopt;
    }
}

void KokoroAneResourceDownloader::ensureG2PAssets(const OptionalPath& directory,
                                                  const DownloadProgressHandler& progressHandler,
                                                  std::stop_token stop) {
    const fs::path folder = kokoroFolder(directory);
    const auto names = ModelNames::G2P::requiredModels();
    // A complete set returns before the stop token is looked at, so a cancelled caller with a full
    // cache gets no exception.
    if (missingBelow(folder, names).empty()) return;
    throwIfStopped(stop);
    logger().info("Downloading shared kokoro G2P assets from HuggingFace...");
    // "g2p-only" is passed as the variant argument, where ensureModels passes none, to ask for
    // just the G2P part of the shared repository.
    DownloadUtils::downloadRepo(Repo::kokoro, modelsRoot(directory), std::string("g2p-only"), {},
                                DownloadConfig::defaultConfig(), progressHandler, stop);
}

void KokoroAneResourceDownloader::ensureMultilingualG2PAssets(const OptionalPath& directory,
                                                              const DownloadProgressHandler& progressHandler,
                                                              std::stop_token stop) {
    const fs::path folder = kokoroFolder(directory);
    for (const auto& bundle : ModelNames::MultilingualG2P::requiredModels()) {  // ascending
        // Asks for completeness, not mere presence, so a bundle left half downloaded is fetched
        // again. Finished bundles are skipped one by one.
        if (bundleCompleteNoFollow(folder / bundle)) continue;
        throwIfStopped(stop);
        logger().info("Downloading " + bundle + " from HuggingFace...");
        DownloadUtils::downloadSubdirectory(Repo::kokoro, bundle, folder, DownloadConfig::defaultConfig(),
                                            progressHandler, {}, stop);
    }
}

// Works on code points, not bytes, so letters of any script survive whole. "../af-heart.bin"
// becomes "afheartbin": dots, slashes and hyphens vanish, which is why the result can be joined to
// a folder without leaving it.
std::string KokoroAneResourceDownloader::cleanVoiceName(std::string_view name) {
    std::string out;
    forEachScalar(name, [&](UChar32 c) {
        // Negative values are not code points and are dropped before the property lookups;
        // returning true carries on with the next one.
        if (c < 0) return true;
        // Combining marks are neither letters nor numbers: "e" followed by U+0301 keeps only the
        // "e", while the single letter U+00E9 is kept.
        if (c == '_' || u_isalpha(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER ||
            u_charType(c) == U_LETTER_NUMBER || u_charType(c) == U_OTHER_NUMBER)
            appendUtf8(out, static_cast<char32_t>(c));
        return true;
    });
    return out;
}

bool KokoroAneResourceDownloader::isPlainFileName(std::string_view name) {
    // Only these two dot names are special to a file system; "..." passes as an ordinary name.
    if (name.empty() || name == "." || name == "..") return false;
    // The backslash is refused on every platform because Windows treats it as a separator. ICU's
    // u_iscntrl also covers format characters and the line and paragraph separators, so a name
    // with a zero-width joiner is refused too.
    return allScalars(name, [](UChar32 c) { return c != '/' && c != '\\' && !u_iscntrl(c) && c != 0x7f; });
}

}  // namespace vocalith
