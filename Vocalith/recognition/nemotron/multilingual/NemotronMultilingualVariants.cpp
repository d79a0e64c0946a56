/*
 * Maps a language code and chunk length to a model folder, then makes sure a usable copy is there.
 * The path helpers agree on one layout, <family>/<chunk>ms, locally and in the repository.
 * downloadVariant ties the rest together: under the repository lock it asks isComplete whether to
 * fetch, and asks tokenizerNeedsBlankRepair whether a cached vocabulary must be replaced. The
 * checks answer with a bool and swallow read errors, while errors of the download itself reach the
 * caller.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualVariants.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelConfigurationUtils.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"
#include "platform/paths/WholeFile.h"

namespace vocalith::NemotronMultilingualVariants {

namespace fs = std::filesystem;

namespace variants_detail {

const AppLogger& logger() {
    static const AppLogger log("NemotronMultilingualStreaming");
    return log;
}

// A base-10 integer: an optional sign, then digits only.
std::optional<std::int64_t> decimalKey(std::string_view key) {
    // std::from_chars takes a minus but no plus, so a leading plus is cut off first and "+-3" is
    // refused by hand. "+12" gives 12 and "-3" gives -3. "12a" fails because parsing stops before
    // the end, and a number beyond 64 bits fails through the error code.
    if (key.empty()) return std::nullopt;
    const auto digits = key.substr(key[0] == '+' ? 1 : 0);
    if (key[0] == '+' && !digits.empty() && digits[0] == '-') return std::nullopt;
    const auto unsignedPart = digits.substr(!digits.empty() && digits[0] == '-' ? 1 : 0);
    if (unsignedPart.empty() || unsignedPart[0] < '0' || unsignedPart[0] > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string describe(const std::exception& e) { return e.what(); }

}  // namespace variants_detail

using namespace variants_detail;

// Two letters decide, so "PT-BR" becomes "pt" and then "latin", while "ja" or an empty code gives
// "multilingual". Case is folded for ASCII only, independent of the process locale.
std::string languageDirectory(std::string_view languageCode) {
    std::string lower(languageCode.substr(0, 2));
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* prefix : {"en", "es", "fr", "it", "pt", "de"})
        if (lower == prefix) return "latin";
    return "multilingual";
}

std::string subfolder(std::string_view languageCode, std::int64_t chunkMs) {
    return languageDirectory(languageCode) + "/" + std::to_string(chunkMs) + "ms";
}

// downloadVariant steps two parents up from this path to find the repository folder, so the depth
// below the repository must stay at two.
fs::path variantFolder(std::string_view languageCode, std::int64_t chunkMs, const std::optional<fs::path>& to) {
    const fs::path base = to ? *to : MLModelConfigurationUtils::defaultModelsDirectory();
    return base / Repo(Repo::nemotronMultilingual).folderName() / languageDirectory(languageCode) /
           (std::to_string(chunkMs) + "ms");
}

// The blank id comes from the metadata, and the vocabulary is judged against it. With blank id
// 100, an entry "7": "<blank>" asks for repair, but "100": "<blank>" does not.
bool tokenizerNeedsBlankRepair(const fs::path& tokenizer, const fs::path& metadata) {
    std::int64_t blank = 0;
    try {
        blank = NemotronMultilingualStreamingConfig::fromFile(metadata).blankIdx;
    } catch (const std::exception&) {
        return false;
    }
    std::string text;
    try {
        text = platform::paths::readModelFolderFile(tokenizer, "read tokenizer");
    } catch (const std::exception&) {
        return false;
    }
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an object and
    // so ends here as "no repair".
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return false;
    // One value that is not a string disqualifies the whole file. The next loop relies on this,
    // because get_ref would throw on another type.
    for (const auto& [key, value] : root.items())
        if (!value.is_string()) return false;
    for (const auto& [key, value] : root.items()) {
        if (value.get_ref<const std::string&>() != "<blank>") continue;
        if (const auto id = decimalKey(key); id && *id != blank) return true;
    }
    return false;
}

// A failed existence check counts as missing, since the error code keeps exists from throwing. Any
// one of the three joined decoder models is enough; without one, decoder and joint must both be
// present.
bool isComplete(const fs::path& variant) {
    std::error_code ec;
    const auto has = [&](const char* name) { return fs::exists(variant / name, ec); };
    const bool fused = has("decoder_joint_argmax.mlmodelc") || has("decoder_joint_noencproj.mlmodelc") ||
                       has("decoder_joint.mlmodelc");
    return has("metadata.json") && has("tokenizer.json") && has("encoder.mlmodelc") &&
           (fused || (has("decoder.mlmodelc") && has("joint.mlmodelc")));
}

fs::path downloadVariant(std::string_view languageCode, std::int64_t chunkMs, const std::optional<fs::path>& to,
                         const DownloadProgressHandler& progressHandler) {
    const std::string sub = subfolder(languageCode, chunkMs);
    const fs::path variant = variantFolder(languageCode, chunkMs, to);
    const fs::path repository = variant.parent_path().parent_path();
    const auto fetch = [&] {
        ModelHub::download(Repo::nemotronMultilingual, sub, repository, DownloadConfig::defaultConfig(),
                           progressHandler,
                           [](const std::string& path) { return path.find(".mlpackage") != std::string::npos; });
    };
    // Checks, repairs and downloads of one repository folder never interleave.
    const DownloadUtils::RepositoryLock lock(repository);
    // Checked with the lock held, so a caller that waited for another's download finds the
    // finished folder instead of fetching again.
    if (!isComplete(variant)) {
        logger().info("Downloading multilingual variant " + sub + " (.mlmodelc only)...");
        fetch();
        return variant;
    }
    const fs::path tokenizer = variant / "tokenizer.json";
    if (!tokenizerNeedsBlankRepair(tokenizer, variant / "metadata.json")) {
        logger().info("Using cached multilingual variant at " + variant.string());
        return variant;
    }
    logger().warning("Cached tokenizer.json at " + tokenizer.string() +
                     " has a corrupt duplicate '<blank>' entry — re-downloading the fixed file");
    const fs::path corrupt = variant / "tokenizer.json.corrupt";
    std::error_code ignored;
    // Clears a copy left by an earlier repair. The rename then throws on failure, before anything
    // is fetched. If the process dies after the rename, the folder lacks tokenizer.json, so the
    // next call sees an incomplete variant and fetches it.
    fs::remove(corrupt, ignored);
    fs::rename(tokenizer, corrupt);
    try {
        fetch();
    } catch (const std::exception& e) {
        // The known-corrupt file goes back, and the caller learns the repair failed.
        fs::remove(tokenizer, ignored);
        // Whatever the failed download left under the name is removed first. Errors of both steps
        // are ignored so that the download's own exception is the one rethrown.
        fs::rename(corrupt, tokenizer, ignored);
        logger().warning("Could not re-download tokenizer.json (" + describe(e) + "); keeping the cached copy");
        throw;
    }
    // The set-aside copy is dropped only after the fetch returned; failing to delete it does not
    // fail the call.
    fs::remove(corrupt, ignored);
    logger().info("Repaired tokenizer.json for " + sub);
    return variant;
}

}  // namespace vocalith::NemotronMultilingualVariants
