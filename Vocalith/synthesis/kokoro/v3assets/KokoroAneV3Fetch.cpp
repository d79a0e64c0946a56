// Assembling and re-verifying a v3 language folder: the pinned manifest and its files, the base
// packages named by the hub's listing, the English vocabulary and the default voice.

#include <set>

#include <nlohmann/json.hpp>

#include "Vocalith/download/AuthorisedFetch.h"
#include "Vocalith/download/HubRequests.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"
#include "Vocalith/synthesis/kokoro/v3assets/AssetFiles.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/core/Digest.h"
#include "platform/core/Error.h"
#include "platform/http/Url.h"

namespace vocalith::KokoroAneV3Assets {

namespace fs = std::filesystem;

// The function-local static is built once, on the first call, even when threads race for it. The
// reference stays good until the program ends, so callers may hold it; FetchContext copies it
// instead and can carry other pins.
const Pins& pinned() {
    static const Pins pins{
#include "KokoroAneV3Pins.inc"
    };
    return pins;
}

namespace {

// The landed tree lister's bound: a hub page holds up to a thousand entries.
constexpr int maxListingPages = 10000;

// Views the bytes without copying them, so the result must not outlive the mapped file or string
// it came from. The same holds for span() below.
std::string_view text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::byte> span(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

// The digest comes back as hex text and is compared with ==, so pins and listing entries must use
// the same letter case as finishHex().
std::string sha256Hex(std::span<const std::byte> bytes) {
    platform::Digest d(platform::Digest::Algorithm::sha256);
    d.update(bytes.data(), bytes.size());
    return d.finishHex();
}

// Called before each file of a loop as well as after a failed transfer: a folder that is already
// complete makes few requests, so hashing the files would otherwise run on after a stop.
void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

// A transfer the stop cut short ends as a cancellation, whatever the transport called it.
template <class F>
auto cancellable(const std::stop_token& stop, F&& transfer) {
    try {
        return transfer();
    } catch (...) {
        // When the stop was requested this throws CancellationError in place of the caught error.
        // Otherwise the bare throw below passes the first error on with its own type. A transfer
        // that finished before the stop was noticed still returns its result.
        checkCancelled(stop);
        throw;
    }
}

}  // namespace

bool matchesPin(std::span<const std::byte> bytes, std::int64_t byteCount, std::string_view sha256) {
    // The length is compared first, so a file of the wrong size is turned down without being
    // hashed.
    return static_cast<std::int64_t>(bytes.size()) == byteCount && sha256Hex(bytes) == sha256;
}

bool matchesListing(std::span<const std::byte> bytes, const TreeFile& entry) {
    // An entry without a size matches nothing, whatever its digest says.
    if (!entry.size || static_cast<std::int64_t>(bytes.size()) != *entry.size) return false;
    // Large files are listed with the SHA-256 of their content. The others carry a git blob id,
    // which is a SHA-1 over a short header and then the content, as built below.
    if (entry.lfs) return sha256Hex(bytes) == entry.lfs->oid;
    if (!entry.oid) return false;
    platform::Digest d(platform::Digest::Algorithm::sha1);
    // For a file of 5 bytes the header is "blob 5" and a NUL, 7 bytes hashed ahead of the content.
    const std::string header = "blob " + std::to_string(bytes.size());
    // A std::string keeps a NUL at data()[size()], so reading one byte past size() stays within
    // its buffer.
    d.update(header.data(), header.size() + 1);  // with its NUL
    d.update(bytes.data(), bytes.size());
    return d.finishHex() == *entry.oid;
}

fs::path languageDirectory(KokoroAneVariant variant, const std::optional<fs::path>& directory, const Pins& pins) {
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensure() / "Models";
    // The v3 revision is one level of the path, so a build with another pin fills a new folder and
    // leaves the earlier one as it was. Mandarin, for example, ends in "ANE-v3/<revision>/zh".
    return root / "kokoro-82m-coreml" / "ANE-v3" / pins.v3Revision / languageCode(variant);
}

std::string assetURL(std::string_view path, std::string_view revision) {
    // The path goes into the address unescaped, so this check has to come first: a "?", "#" or "%"
    // in it would change which resource is asked for.
    validateAssetPath(path);
    std::string url = ModelRegistry::baseURL() + "/" + std::string(repoId) + "/resolve/" + std::string(revision) + "/" +
                      std::string(path);
    // The path rule does not cover the base address or the revision, so the joined text is parsed
    // as a whole.
    if (!platform::http::Url::parse(url)) throw KokoroAneError::downloadFailed("Invalid asset URL");
    return url;
}

// The pinned or listed size caps a fetch; without one, the cap of a file fetched whole.
static std::int64_t listedCap(std::int64_t size) { return size > 0 ? size : DownloadUtils::maxFetchedFileBytes; }

std::string fetchAsset(std::string_view path, std::string_view revision, const FetchContext& context,
                       std::stop_token stop, std::int64_t maxBytes) {
    // Built outside cancellable(), so a refused path is reported as such before any request, even
    // when a stop is pending.
    const std::string url = assetURL(path, revision);
    return cancellable(stop, [&] {
        return DownloadUtils::fetchFile(url, "Kokoro ANE-v3 " + std::string(path), 4, 1.0, stop, context.sleep,
                                        maxBytes);
    });
}

namespace {

std::vector<TreeFile> listFromHub(const Manifest& manifest, const FetchContext& context, const std::stop_token& stop) {
    const std::string repo(repoId);
    std::string url = ModelRegistry::apiModels(
        repo, "tree/" + context.pins.baseRevision + "/" + manifest.base.directory + "?recursive=true&limit=1000");
    // Next pages must stay below the listing address the first page was built with (the
    // repository override applied), so that the access token goes nowhere else.
    const std::string allowed = ModelRegistry::baseURL() + "/api/models/" + ModelRegistry::effectiveRepo(repo) + "/";
    // Starts with the first address, so that a next link leading back to the first page counts as
    // a repeat.
    std::set<std::string> visited{url};
    std::vector<TreeFile> entries;
    for (int pages = 1;; ++pages) {
        const auto result = cancellable(stop, [&] { return DownloadUtils::fetchWithAuth(url, stop); });
        // A failure on any page discards the entries gathered so far; a partial listing is not
        // returned.
        if (result.response.status != 200)
            throw KokoroAneError::downloadFailed("Unable to list pinned base packages");
        auto page = decodeTreeFiles(result.body);
        entries.insert(entries.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        // The next link is checked for its prefix, for repetition and against the page bound
        // before it replaces url, so a refused address is not requested. A page without a link
        // ends the listing.
        auto next = nextPageURL(result.response);
        if (!next) return entries;
        if (next->rfind(allowed, 0) != 0) throw KokoroAneError::downloadFailed("Invalid pagination URL");
        if (!visited.insert(*next).second) throw KokoroAneError::downloadFailed("Repeated asset listing page");
        // Links that never repeat would keep the listing going for ever.
        if (pages >= maxListingPages) throw KokoroAneError::downloadFailed("Unable to list pinned base packages");
        url = std::move(*next);
    }
}

// fromCache tells ensureAssets how to read a mismatch: with a cached index the index may be stale
// and a new listing is worth asking for, with a fresh one the mismatch is final.
struct BaseListing {
    std::vector<TreeFile> entries;
    bool fromCache = false;
};

BaseListing listBase(const Manifest& manifest, const fs::path& folder, const FetchContext& context,
                     const std::stop_token& stop, bool askHub) {
    const fs::path cache = folder / "base-index-v3.json";
    BaseListing listing;
    if (!askHub) {
        if (auto mapped = MappedFile::open(cache)) {
            try {
                // The cached index passes the same selection as the hub's pages, so a file cut
                // short or lacking a required package file leads to a new listing.
                listing.entries = selectBaseFiles(decodeTreeFiles(text(mapped->bytes())), manifest);
                listing.fromCache = true;
            } catch (const nlohmann::json::exception&) {
                listing.entries.clear();  // not an index: listed again
            } catch (const KokoroAneError&) {
                listing.entries.clear();  // an index that no longer passes is listed again, not trusted
            }
        }
    }
    // Errors of the hub listing are not caught here; they reach the caller and leave the cache
    // file unwritten.
    if (!listing.fromCache) listing.entries = selectBaseFiles(listFromHub(manifest, context, stop), manifest);
    // Stores the selected entries rather than the raw pages, and does so even when they came from
    // the cache.
    writeAssetFile(cache, encodeTreeFiles(listing.entries));
    return listing;
}

// Verifies and completes the base files; the path of the first download that does not match its
// entry, or none.
std::optional<std::string> ensureBaseFiles(const std::vector<TreeFile>& entries, const Manifest& manifest,
                                           const fs::path& folder, const FetchContext& context,
                                           const std::stop_token& stop) {
    // Strips the repository directory and its slash. With "ANE" the cut is 4, so
    // "ANE/KokoroAlbert.mlpackage/Manifest.json" is kept as
    // "base/KokoroAlbert.mlpackage/Manifest.json". This relies on entries that passed
    // selectBaseFiles, which all begin with that directory.
    const std::size_t cut = manifest.base.directory.size() + 1;
    for (const auto& entry : entries) {
        checkCancelled(stop);
        const fs::path local = folder / "base" / entry.path.substr(cut);
        // The mapping lives only as long as this if statement, so it is closed before the same
        // path is written below.
        if (auto mapped = MappedFile::open(local); mapped && matchesListing(mapped->bytes(), entry)) continue;
        const std::string bytes = fetchAsset(entry.path, context.pins.baseRevision, context, stop,
                                             listedCap(entry.size.value_or(0)));
        // Returned rather than thrown, since the caller decides whether a new listing may help.
        // Files written before this point stay and pass the check in the next round.
        if (!matchesListing(span(bytes), entry)) return entry.path;
        writeAssetFile(local, bytes);
    }
    return std::nullopt;
}

}  // namespace

std::vector<TreeFile> listBasePackages(const Manifest& manifest, const fs::path& languageFolder,
                                       const FetchContext& context, std::stop_token stop) {
    return listBase(manifest, languageFolder, context, stop, false).entries;
}

fs::path ensureAssets(KokoroAneVariant variant, const std::optional<fs::path>& directory, std::stop_token stop) {
    return ensureAssets(variant, directory, FetchContext{}, std::move(stop));
}

fs::path ensureAssets(KokoroAneVariant variant, const std::optional<fs::path>& directory, const FetchContext& context,
                      std::stop_token stop) {
    const Pins& pins = context.pins;
    validateLanguage(variant);
    // Needs the language check above: languageCode also has codes for languages without v3 assets,
    // and a folder would be created for them.
    const fs::path folder = languageDirectory(variant, directory, pins);
    fs::create_directories(folder);

    // The manifest: the local copy while it matches the pin, else a fresh one that must.
    std::string manifestBytes;
    // Copied out of the mapping, because the bytes are decoded below and written back at the very
    // end. A missing file leaves the string empty and takes the same digest test.
    if (auto mapped = MappedFile::open(folder / "manifest.json")) manifestBytes.assign(text(mapped->bytes()));
    if (sha256Hex(span(manifestBytes)) != pins.manifestSha256(variant)) {
        manifestBytes = fetchAsset(manifestDirectory(variant) + "/manifest.json", pins.v3Revision, context, stop,
                                   DownloadUtils::maxDocumentBytes);
        if (sha256Hex(span(manifestBytes)) != pins.manifestSha256(variant))
            throw KokoroAneError::downloadFailed("Invalid pinned v3 manifest checksum");
    }
    // Decoding waits for the digest match, so the text read here is the pinned one. The
    // dependencies are checked next, then the paths, before any path is joined to the folder.
    const Manifest manifest = decodeManifest(manifestBytes);
    checkDependencies(manifest, variant, pins);
    const auto kept = validateManifest(manifest);

    for (const auto& file : kept) {
        checkCancelled(stop);
        const fs::path local = folder / file.path;
        if (auto mapped = MappedFile::open(local); mapped && matchesPin(mapped->bytes(), file.bytes, file.sha256))
            continue;
        const std::string bytes = fetchAsset(manifestDirectory(variant) + "/" + file.path, pins.v3Revision, context,
                                             stop, listedCap(file.bytes));
        // The expected digest comes from the pinned manifest, so asking for another listing could
        // not change it and a mismatch ends the call at once.
        if (!matchesPin(span(bytes), file.bytes, file.sha256))
            throw KokoroAneError::downloadFailed("Checksum mismatch: " + file.path);
        writeAssetFile(local, bytes);
    }

    // A cached index whose entry no fresh download matches is stale: the hub is listed once more
    // and the files are checked against that listing.
    BaseListing listing = listBase(manifest, folder, context, stop, false);
    // Runs at most twice. A mismatch under a cached index lists the hub again, which returns
    // fromCache false; a second mismatch then throws. If the first listing was already fresh, the
    // first mismatch throws.
    while (auto mismatch = ensureBaseFiles(listing.entries, manifest, folder, context, stop)) {
        if (!listing.fromCache) throw KokoroAneError::downloadFailed("Checksum mismatch: " + *mismatch);
        listing = listBase(manifest, folder, context, stop, true);
    }

    if (variant == KokoroAneVariant::english) {
        const fs::path vocab = folder / "vocab.json";
        auto mapped = MappedFile::open(vocab);
        if (!mapped || !matchesPin(mapped->bytes(), pins.englishVocabBytes, pins.englishVocabSha256)) {
            // Unlike in the loops above, this mapping would still be open at the write below, so
            // it is released by hand first.
            mapped.reset();
            const std::string bytes =
                fetchAsset("ANE/vocab.json", pins.baseRevision, context, stop, listedCap(pins.englishVocabBytes));
            if (!matchesPin(span(bytes), pins.englishVocabBytes, pins.englishVocabSha256))
                throw KokoroAneError::downloadFailed("Invalid English vocab checksum");
            writeAssetFile(vocab, bytes);
        }
    }

    // Languages other than these three were refused at the start, so the last branch stands for
    // Japanese.
    const std::string_view defaultVoice = variant == KokoroAneVariant::english    ? "af_heart"
                                          : variant == KokoroAneVariant::mandarin ? "zf_001"
                                                                                  : "jf_alpha";
    ensureVoice(defaultVoice, variant, folder, context, stop);

    // Written last, so a first run that fails on the way leaves no manifest in the folder, while
    // the files already completed are found again by the next run.
    writeAssetFile(folder / "manifest.json", manifestBytes);
    return folder;
}

}  // namespace vocalith::KokoroAneV3Assets
