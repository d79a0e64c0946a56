/*
 * Finds the Supertonic-3 files on disk and downloads them only when one is missing. ensureModels()
 * covers the set a variant needs, downloadVoiceStyle() a single voice, and loadVoiceStyle() parses
 * what the latter returns. Both downloads derive the same repository folder from the optional
 * directory, so voices land under the same folder as the models. Failures inside a download call
 * become downloadFailed with the original description.
 */
#include "Vocalith/synthesis/supertonic/Supertonic3ResourceDownloader.h"

#include <exception>

#include "Vocalith/cache/ModelDownload.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;

const AppLogger& logger() {
    static const AppLogger log("Supertonic3ResourceDownloader");
    return log;
}

// Evaluated by the callers outside their try blocks, so an error from ensureTtsModelsDirectory()
// is not turned into downloadFailed.
fs::path baseFolder(const std::optional<fs::path>& directory) { return directory ? *directory : ensureTtsModelsDirectory(); }

fs::path repositoryFolder(const fs::path& base) { return base / std::string(Repo(Repo::supertonic3).folderName()); }

}  // namespace

fs::path Supertonic3ResourceDownloader::ensureModels(const std::optional<fs::path>& directory,
                                                     const std::optional<std::string>& veVariant,
                                                     const DownloadProgressHandler& progressHandler) {
    const fs::path base = baseFolder(directory);
    const fs::path folder = repositoryFolder(base);
    bool complete = true;
    // Only presence is tested, and one absent file is enough to call downloadRepo() for the
    // variant.
    for (const auto& name : ModelNames::Supertonic3::requiredFiles(veVariant)) complete = complete && existsAt(folder / name);
    if (complete) {
        logger().info("Supertonic-3 assets found in cache at " + folder.string());
        return folder;
    }
    logger().info("Downloading Supertonic-3 CoreML assets from HuggingFace\u2026");
    try {
        // downloadRepo() is given the base and not the repository folder, while
        // downloadSubdirectory() below gets the repository folder itself.
        DownloadUtils::downloadRepo(Repo::supertonic3, base, veVariant, {}, DownloadConfig::defaultConfig(),
                                    progressHandler);
    } catch (...) {
        throw Supertonic3Error::downloadFailed(platform::errorFromException(std::current_exception())->description());
    }
    return folder;
}

fs::path Supertonic3ResourceDownloader::downloadVoiceStyle(Supertonic3Voice voice,
                                                           const std::optional<fs::path>& directory,
                                                           const DownloadProgressHandler& progressHandler) {
    const fs::path folder = repositoryFolder(baseFolder(directory));
    const std::string raw(voice.rawValue());
    const std::string relative = voice.fileName();
    // The one relative path both locates the file here and is compared in the skip filter, so it
    // must equal the path the download reports; if not, every file is skipped and the check at the
    // end throws.
    const fs::path file = folder / relative;
    if (existsAt(file)) {
        logger().info("Supertonic-3 voice " + raw + " found in cache");
        return file;
    }
    logger().info("Downloading Supertonic-3 voice " + raw + " from HuggingFace\u2026");
    try {
        // Only the one voice: every other file of the folder is skipped.
        DownloadUtils::downloadSubdirectory(Repo::supertonic3, "voice_styles", folder, DownloadConfig::defaultConfig(),
                                            progressHandler,
                                            [relative](const std::string& path) { return path != relative; });
    } catch (...) {
        throw Supertonic3Error::downloadFailed("voice " + raw + ": " + platform::errorFromException(std::current_exception())->description());
    }
    // The filter can skip everything without an error, so a finished download does not prove that
    // the file arrived.
    if (!existsAt(file)) throw Supertonic3Error::downloadFailed("voice " + raw + " missing after download");
    return file;
}

Supertonic3VoiceStyle Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice voice,
                                                                    const std::optional<fs::path>& directory,
                                                                    const DownloadProgressHandler& progressHandler) {
    return Supertonic3VoiceStyle::load(downloadVoiceStyle(voice, directory, progressHandler));
}

}  // namespace vocalith
