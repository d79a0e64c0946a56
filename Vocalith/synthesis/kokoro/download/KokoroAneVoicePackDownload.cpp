// Voice packs: one binary file of 510 x 256 little-endian floats per voice, fetched on first use;
// the "ANE" variants fall back to the voice's JSON form, converted to the binary layout.

#include <string>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneDownloadFiles.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"

namespace vocalith {

namespace fs = std::filesystem;
using namespace kokorodownload;

namespace {

// 510 x 256 = 130,560 floats of 4 bytes each. The same number decides whether a cached pack is
// kept and whether a downloaded body is accepted.
constexpr std::uintmax_t packBytes = KokoroAneVoicePack::elementCount * sizeof(float);  // 522240

// A GET through the hub session: the body when the answer is a 2xx one, else none.
std::optional<std::string> tryGet(const std::string& url, const std::stop_token& stop) {
    platform::http::Request request;
    request.url = url;
    try {
        auto [response, body] =
            DownloadUtils::fetchCapped(ModelHub::session(), request, url, DownloadUtils::maxFetchedFileBytes, stop);
        // A stop is raised before the status is read, so a cancelled request is not mistaken for a
        // missing file, which would start the JSON attempt.
        if (stop.stop_requested()) throw platform::CancellationError();
        if (!response.isSuccess()) return std::nullopt;
        return std::move(body);
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Turns an address that cannot be formed into none, so the caller moves on to its next source or
// to voiceNotFound.
std::optional<std::string> tryURL(const std::string& path) {
    try {
        return KokoroAneResourceDownloader::fileURL(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

fs::path KokoroAneResourceDownloader::ensureVoicePack(const std::string& name, const Path& repoDirectory,
                                                      KokoroAneVariant variant, std::stop_token stop) {
    // The file name uses the cleaned form, so "af-heart" and "afheart" share one pack.
    const std::string clean = cleanVoiceName(name);
    if (clean.empty()) throw KokoroAneError::downloadFailed("Invalid voice name: " + name);
    const std::string relative = (variant.useVoicesSubdir() ? "voices/" : "") + clean + ".bin";
    const fs::path destination = repoDirectory / relative;

    // A pack of another size fails to load on every request; fetch it again instead.
    std::error_code ec;
    if (fs::exists(destination, ec)) {
        const auto size = fs::file_size(destination, ec);
        // The size counts only if reading it raised no error; otherwise the pack is fetched as if
        // absent.
        if (!ec && size == packBytes) return destination;
    }
    fs::create_directories(destination.parent_path());
    if (stop.stop_requested()) throw platform::CancellationError();
    logger().info("Downloading voice pack '" + clean + "' (" + std::string(variant.rawValue()) +
                  ") from HuggingFace...");

    const auto subPath = variant.repo().subPath();
    // The local file omits the repository's sub-path, which only the remote address carries: with
    // sub-path "S" and relative "voices/a.bin" the request is for "S/voices/a.bin".
    const std::string remote = (subPath ? std::string(*subPath) + "/" : std::string()) + relative;
    if (const auto url = tryURL(remote)) {
        logger().debug("Fetching " + clean + " voice pack from " + *url);
        // A successful answer of the wrong size is treated like a failed one: nothing is written
        // and the code goes on to the JSON form.
        if (auto body = tryGet(*url, stop); body && body->size() == packBytes) {
            writeAtomically(destination, *body);
            logger().info("Downloaded voice pack '" + clean + "' (" + std::to_string(body->size() / 1024) + " KB)");
            return destination;
        }
    }

    // Carries the name as the caller gave it, not the cleaned one, together with the voices known
    // for the variant.
    const auto notFound = [&] { return KokoroAneError::voiceNotFound(name, variant, variant.knownVoices()); };
    // Only variants stored in the kokoroAne repository have the JSON fallback; for others the
    // binary was the last chance.
    if (variant.repo() != Repo::kokoroAne) throw notFound();
    const auto jsonURL = tryURL("voices/" + clean + ".json");
    if (!jsonURL) throw notFound();
    logger().debug("Fetching " + clean + " voice pack (json) from " + *jsonURL);
    const auto json = tryGet(*jsonURL, stop);
    if (!json) throw notFound();
    std::vector<std::uint8_t> binary;
    try {
        // Parsing and conversion finish before anything is written, so bad JSON ends as
        // voiceNotFound and leaves the destination as it was.
        binary = KokoroAneVoicePack::loadJSON(*json).binaryData();
    } catch (const std::exception&) {
        throw notFound();
    }
    // Replaces any pack of the wrong size found above; later calls find the binary file and need
    // no conversion.
    writeAtomically(destination, std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size()));
    logger().info("Converted voice pack '" + clean + "' from voices/" + clean + ".json (" +
                  std::to_string(json->size() / 1024) + " KB \u2192 510 KB)");
    return destination;
}

}  // namespace vocalith
