/*
 * Makes sure model bundles and the lexicon file are on disk, downloading only when something is
 * missing. The entry points share one pattern: work out the folder, test that the expected names
 * exist, fetch if needed, and turn any download failure into StyleTTS2Error::downloadFailed with
 * the cause in its text. The folder returned for the default models is the one the bucket step
 * expects, since it works back from there to the base directory that the repository download
 * takes.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2ResourceDownloader.h"

#include <algorithm>
#include <exception>
#include <string>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/download/AssetDownloader.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

const AppLogger& logger() {
    static const AppLogger log("StyleTTS2ResourceDownloader");
    return log;
}

// The default settings are the ones every repository download here passes: 1800 s, a stall below
// 1 MiB per 120 s, 4 files at once.
const DownloadConfig& downloadConfig() { return DownloadConfig::defaultConfig(); }

std::string describe(std::exception_ptr e) { return platform::errorFromException(e)->description(); }

// The error_code overload reports a file system error as "not there" and does not throw, so an
// unreadable folder leads to a download attempt. Only the names are tested, not what the files
// contain.
bool allExist(const fs::path& folder, const auto& names) {
    std::error_code ec;
    for (const auto& name : names) {
        if (!fs::exists(folder / name, ec)) return false;
    }
    return true;
}

}  // namespace

fs::path StyleTTS2ResourceDownloader::ensureDefaultModels(const std::optional<fs::path>& directory,
                                                          const DownloadProgressHandler& progressHandler) {
    const fs::path base = directory ? *directory : ensureTtsModelsDirectory();
    const fs::path folder = base / std::string(Repo(Repo::styletts2).folderName());
    if (allExist(folder, ModelNames::StyleTTS2::requiredModels())) {
        logger().info("StyleTTS2 default models found in cache at " + folder.string());
        return folder;
    }
    logger().info("Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026");
    try {
        // Takes the base, not the folder: the repository's own folder name is added below it,
        // matching the path tested above.
        DownloadUtils::downloadRepo(Repo::styletts2, base, std::nullopt, {}, downloadConfig(), progressHandler);
    } catch (...) {
        throw StyleTTS2Error::downloadFailed(describe(std::current_exception()));
    }
    return folder;
}

// Expects the repository folder itself, as ensureDefaultModels returns it. Returns without a
// download when all the bucket's files are present.
void StyleTTS2ResourceDownloader::ensureBucket(std::int64_t tokens, const fs::path& repoDirectory) {
    // The range is tested before the narrowing to int, so a huge count cannot wrap into a valid
    // size. Counts outside it give an empty set and end as noBucketAvailable.
    const ModelNames::FileSet files = tokens > 0 && tokens <= 4096
                                          ? ModelNames::StyleTTS2::bucketModels(static_cast<int>(tokens))
                                          : ModelNames::FileSet{};
    if (files.empty()) throw StyleTTS2Error::noBucketAvailable(tokens);
    std::size_t missing = 0;
    std::error_code ec;
    for (const auto& name : files) {
        if (!fs::exists(repoDirectory / name, ec)) ++missing;
    }
    if (missing == 0) return;
    logger().info("Fetching StyleTTS2 bucket T=" + std::to_string(tokens) + " (" + std::to_string(missing) +
                  " bundles)");
    // The repository folder's own name ("styletts2") sits between the base and the bundles.
    fs::path base = repoDirectory;
    // Climbs one parent for each non-empty component of the folder name, so a nested name would be
    // undone in full. With "styletts2", "/models/styletts2" becomes "/models"; a name such as
    // "a/b" would climb twice.
    const std::string folderName(Repo(Repo::styletts2).folderName());
    std::size_t start = 0;
    while (start <= folderName.size()) {
        // Without a further slash, find returns npos and min turns it into the length: for the
        // nine letters of "styletts2", slash is 9, start becomes 10 and the loop ends. Without
        // min, slash + 1 would wrap to 0 and the loop would start over.
        const std::size_t slash = std::min(folderName.find('/', start), folderName.size());
        if (slash > start) base = base.parent_path();
        start = slash + 1;
    }
    try {
        // The variant text selects the bucket, "t128" for 128 tokens.
        DownloadUtils::downloadRepo(Repo::styletts2, base, "t" + std::to_string(tokens), {}, downloadConfig(), {});
    } catch (...) {
        throw StyleTTS2Error::downloadFailed("bucket T=" + std::to_string(tokens) + " \u2014 " +
                                             describe(std::current_exception()));
    }
}

// Both the check and the download use the shared TTS models directory, whichever directory the
// caller passes.
void StyleTTS2ResourceDownloader::ensureG2PAssets(const std::optional<fs::path>& /*directory*/,
                                                  const DownloadProgressHandler& progressHandler) {
    const fs::path base = ensureTtsModelsDirectory();
    if (allExist(base / std::string(Repo(Repo::kokoro).folderName()), ModelNames::G2P::requiredModels())) return;
    logger().info("Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026");
    try {
        DownloadUtils::downloadRepo(Repo::kokoro, base, "g2p-only", {}, downloadConfig(), progressHandler);
    } catch (...) {
        throw StyleTTS2Error::downloadFailed("kokoro G2P assets: " + describe(std::current_exception()));
    }
}

fs::path StyleTTS2ResourceDownloader::ensureLexiconCache() {
    const fs::path folder = ensureTtsModelsDirectory() / "kokoro";
    // Outside the try block, so failure to create the folder reaches the caller as a
    // filesystem_error and not as downloadFailed.
    fs::create_directories(folder);
    const fs::path file = folder / "us_lexicon_cache.json";
    std::error_code ec;
    // An existing file is returned without being opened; a new copy is fetched only once the old
    // one has been deleted.
    if (fs::exists(file, ec)) return file;
    const std::string address = ModelRegistry::baseURL() + "/" +
                                ModelRegistry::effectiveRepo("Quenmar/kokoro-82m-coreml") + "/resolve/" + "main" +
                                "/" + "us_lexicon_cache.json";
    try {
        AssetDownloader::Descriptor descriptor{"us_lexicon_cache.json", address, file, true,
                                               AssetDownloader::TransferMode::data(AssetDownloader::defaultDataWriter)};
        AssetDownloader::ensure(descriptor, ModelHub::session(), logger());
    } catch (...) {
        throw StyleTTS2Error::downloadFailed(std::string("us_lexicon_cache.json") + ": " +
                                             describe(std::current_exception()));
    }
    return file;
}

}  // namespace vocalith
