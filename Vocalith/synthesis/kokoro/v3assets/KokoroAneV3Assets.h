#pragma once
// The second Kokoro generation's files: one verified folder per language, assembled from two
// pinned revisions of the model repository. The v3 set is described by a manifest pinned by its
// SHA-256, the seven base packages by the hub's tree listing; voices are fetched on demand.
// Every call re-verifies every file, fetches what is missing or damaged, writes atomically and
// deletes nothing.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/download/CappedTransfer.h"
#include "Vocalith/download/RetryWithBackoff.h"
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"

namespace vocalith::KokoroAneV3Assets {

inline constexpr std::string_view repoId = "Quenmar/kokoro-82m-coreml";

// The seven models of the base checkpoint.
inline constexpr std::array<std::string_view, 7> baseModelNames{
    "KokoroAlbert", "KokoroPostAlbert", "KokoroAlignment", "KokoroProsody", "KokoroNoise_v2", "KokoroVocoder",
    "KokoroTail"};

// The packages every v3 manifest must carry (each with its "Manifest.json").
inline constexpr std::array<std::string_view, 5> requiredV3Packages{
    "fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator", "decoder/KokoroDecoderPre_120",
    "decoder/KokoroDecoderPre_200"};

inline constexpr std::size_t voiceRows = 510;
inline constexpr std::size_t voiceRowWidth = 256;
inline constexpr std::size_t voiceByteCount = voiceRows * voiceRowWidth * sizeof(float);  // 522240

// One file of a v3 manifest. Encodes with its keys in this order.
struct File {
    std::string path;
    std::int64_t bytes = 0;
    std::string sha256;
    bool operator==(const File&) const = default;
};

struct Manifest {
    struct Base {
        std::string repoId;
        std::string revision;
        std::string directory;
        std::vector<std::string> models;
        bool operator==(const Base&) const = default;
    };
    std::int64_t schemaVersion = 0;
    std::string language;
    Base base;
    std::vector<File> files;
    bool operator==(const Manifest&) const = default;
};

// One entry of the hub's tree listing, and of the cached "base-index-v3.json".
struct TreeFile {
    struct LFS {
        std::string oid;
        bool operator==(const LFS&) const = default;
    };
    std::string type;
    std::string path;
    std::optional<std::int64_t> size;
    std::optional<std::string> oid;
    std::optional<LFS> lfs;
    bool operator==(const TreeFile&) const = default;
};

// The revisions and digests this build trusts (made at configure time from pins.json).
struct Pins {
    std::string v3Revision;
    std::string baseRevision;
    std::string manifestSha256English;
    std::string manifestSha256Mandarin;
    std::string manifestSha256Japanese;
    std::int64_t englishVocabBytes = 0;
    std::string englishVocabSha256;

    const std::string& manifestSha256(KokoroAneVariant variant) const;
};

const Pins& pinned();

// What a fetch runs with: the pins, and the wait between download attempts.
struct FetchContext {
    Pins pins = pinned();
    DownloadUtils::RetrySleep sleep = DownloadUtils::sleepForRetry;
};

// Decoders: a missing required key, a value of the wrong JSON type or text that is not JSON
// throws nlohmann's error; unnamed keys are ignored. Integers are signed 64-bit.
Manifest decodeManifest(std::string_view json);
TreeFile decodeTreeFile(std::string_view json);
std::vector<TreeFile> decodeTreeFiles(std::string_view json);
// "type" and "path" always, "size", "oid" and "lfs" when present, in this order.
std::string encodeTreeFile(const TreeFile& file);
std::string encodeTreeFiles(const std::vector<TreeFile>& files);
std::string encodeFile(const File& file);

// Throws downloadFailed("Unsafe asset path: " + path) for an empty path, a leading "/", a
// backslash, "?", "#", "%" or control character, or an empty, "." or ".." piece.
void validateAssetPath(std::string_view path);

// The repository folder of a base model's package, with its trailing "/".
std::string basePackagePrefix(std::string_view model, const Manifest& manifest);

// The kept files of the manifest, in manifest order; throws downloadFailed with "Unsupported v3
// manifest", "Unsafe asset path: …" or "Incomplete v3 manifest".
std::vector<File> validateManifest(const Manifest& manifest);

// The entries of type "file" below the seven base package prefixes, in order; throws "Unsafe
// asset path: …" or "Pinned base packages are incomplete".
std::vector<TreeFile> selectBaseFiles(const std::vector<TreeFile>& entries, const Manifest& manifest);

// Throws downloadFailed("Unexpected v3 checkpoint dependencies") unless the manifest belongs to
// the language and the pinned base checkpoint.
void checkDependencies(const Manifest& manifest, KokoroAneVariant variant, const Pins& pins);

// Throws inputProcessingFailed for a language without v3 assets.
void validateLanguage(KokoroAneVariant variant);
std::string languageCode(KokoroAneVariant variant);
std::string manifestDirectory(KokoroAneVariant variant);
std::string baseDirectory(KokoroAneVariant variant);
std::filesystem::path languageDirectory(KokoroAneVariant variant, const std::optional<std::filesystem::path>& directory,
                                        const Pins& pins = pinned());

// The file download address of a repository path; path rule first.
std::string assetURL(std::string_view path, std::string_view revision);

bool matchesPin(std::span<const std::byte> bytes, std::int64_t byteCount, std::string_view sha256);
bool matchesListing(std::span<const std::byte> bytes, const TreeFile& entry);

// The whole folder of a language, verified and completed; returns its address.
std::filesystem::path ensureAssets(KokoroAneVariant variant,
                                   const std::optional<std::filesystem::path>& directory = std::nullopt,
                                   std::stop_token stop = {});
std::filesystem::path ensureAssets(KokoroAneVariant variant, const std::optional<std::filesystem::path>& directory,
                                   const FetchContext& context, std::stop_token stop = {});

// The base package entries of the listing (the cached index while it passes); rewrites the cache.
std::vector<TreeFile> listBasePackages(const Manifest& manifest, const std::filesystem::path& languageFolder,
                                       const FetchContext& context, std::stop_token stop = {});

// A repository path fetched with up to 4 attempts; a body past `maxBytes` (the pinned or listed
// size where one is known) is refused as it arrives.
std::string fetchAsset(std::string_view path, std::string_view revision, const FetchContext& context,
                       std::stop_token stop = {}, std::int64_t maxBytes = DownloadUtils::maxFetchedFileBytes);

// Voices.
void validateVoice(std::string_view name, KokoroAneVariant variant);
bool isValidVoiceData(std::span<const std::byte> bytes);
bool isValidVoiceData(std::string_view bytes);
// The 522240 bytes of a JSON voice's rows 1 to 510.
std::string binaryVoice(std::string_view jsonRows);
std::filesystem::path ensureVoice(std::string_view name, KokoroAneVariant variant,
                                  const std::filesystem::path& languageFolder, std::stop_token stop = {});
std::filesystem::path ensureVoice(std::string_view name, KokoroAneVariant variant,
                                  const std::filesystem::path& languageFolder, const FetchContext& context,
                                  std::stop_token stop = {});

}  // namespace vocalith::KokoroAneV3Assets
