#pragma once
// Everything the Kokoro engine and its front ends read from disk: one hub repository,
// "Quenmar/kokoro-82m-coreml", cached below the synthesis cache's "Models" folder. Each operation
// makes sure one group of assets is present, fetches what is missing and says where it is. No state
// besides the files; concurrent calls that miss the same file both fetch it, and every write
// replaces the file whole.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"

namespace vocalith {

class KokoroAneResourceDownloader {
public:
    using Path = std::filesystem::path;
    using OptionalPath = std::optional<std::filesystem::path>;

    KokoroAneResourceDownloader() = delete;

    static inline const std::string modelsSubdirectory = "Models";
    static const AppLogger& logger();

    // The variant's repository folder R (migrated, then completed from the hub when a required
    // file is missing). Throws downloadFailed naming the files a download left missing.
    static Path ensureModels(KokoroAneVariant variant, const OptionalPath& directory,
                             const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // R without any download; creates only the synthesis cache folder when no root is given.
    static Path repositoryDirectory(KokoroAneVariant variant, const OptionalPath& directory);

    // R/"g2p" with both pinyin tables. The progress handler is never called.
    static Path ensureMandarinG2P(const Path& repoDirectory, const DownloadProgressHandler& progressHandler = {},
                                  std::stop_token stop = {});
    // R/"g2p" with the three jieba tables, or none (logged) when any cannot be had.
    static OptionalPath ensureMandarinJiebaHmm(const Path& repoDirectory, std::stop_token stop = {});
    // R/"g2pw" with the tokenizer vocabulary and the polyphone list, or none (logged).
    static OptionalPath ensureMandarinG2pw(const Path& repoDirectory, std::stop_token stop = {});
    // What a published file must be: its size and SHA-256 (lower-case hex). A slot left empty
    // (size 0, no digest) is not checked.
    struct Pin {
        std::int64_t bytes = 0;
        std::string sha256;
    };
    using Pins = std::map<std::string, Pin>;
    // By file name, the pins of the Japanese dictionary's files. The slots ship empty until the
    // published files' values are known.
    static const Pins& japaneseG2PPins();
    // R/"g2p" with the five Japanese assets, each checked; a damaged one is fetched again. A
    // fetched file that misses its pin fails with downloadFailed before it is moved into place.
    static Path ensureJapaneseG2P(const Path& repoDirectory, std::stop_token stop = {});
    static Path ensureJapaneseG2P(const Path& repoDirectory, const Pins& pins, std::stop_token stop = {});

    // K/name, K being "kokoro" below the models root. Throws downloadFailed for a name that is
    // not one plain file name.
    static Path ensureLexiconCache(const std::string& name, const OptionalPath& directory, std::stop_token stop = {});
    // K/"us_lexicon_cache.json", or none (logged) on any failure.
    static OptionalPath ensureEnglishLexicon(const OptionalPath& directory, std::stop_token stop = {});
    static void ensureG2PAssets(const OptionalPath& directory, const DownloadProgressHandler& progressHandler = {},
                                std::stop_token stop = {});
    static void ensureMultilingualG2PAssets(const OptionalPath& directory,
                                            const DownloadProgressHandler& progressHandler = {},
                                            std::stop_token stop = {});

    // The voice's pack file below R, fetched (binary, else converted from the JSON form for the
    // "ANE" variants) when missing or not 522,240 bytes long.
    static Path ensureVoicePack(const std::string& name, const Path& repoDirectory, KokoroAneVariant variant,
                                std::stop_token stop = {});

    // The voice name with every character but letters, numbers and "_" removed (possibly empty).
    static std::string cleanVoiceName(std::string_view name);
    // True for one plain file name: not empty, not "." or "..", no path separator, no control
    // character, valid UTF-8.
    static bool isPlainFileName(std::string_view name);

    // The hub's address of a file of the repository at "main".
    static std::string fileURL(std::string_view path);
};

}  // namespace vocalith
