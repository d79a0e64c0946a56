/*
 * Keeps a model folder tied to one revision and judges whether its files are complete. A marker
 * file in the folder names the revision; a folder without one counts as "main". For an unmarked
 * folder of another revision, a scan records what is there, hashing compares it with the remote
 * entries, whatever doesn't match is removed, and the marker is written last. The remaining
 * functions validate bundles, find short or missing files, and sort out errors for the loading and
 * download code.
 */
#include "Vocalith/cache/ModelCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "Vocalith/cache/CocoaError.h"
#include "Vocalith/cache/RepositoryLock.h"
#include "Vocalith/download/FileDownload.h"
#include "platform/core/Digest.h"
#include "platform/core/Error.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/WholeFile.h"

namespace fs = std::filesystem;

namespace vocalith::DownloadUtils {

namespace {

[[noreturn]] void throwFs(const std::string& what, const fs::path& p, std::error_code ec) {
    throw fs::filesystem_error(what, p, ec);
}

void createDirectories(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) throwFs("create folder", p, ec);
}

// An item that is already gone counts as removed; other failures throw.
void removeAll(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throwFs("remove", p, ec);
}

// Removes `item` below `folder` without passing through a symbolic link on the way: a link in
// between is removed itself (the link, never what it points to), and so is a link at `item`.
void removeInside(const fs::path& folder, const fs::path& item) {
    const fs::path relative = item.lexically_relative(folder);
    // An item outside `folder` is ignored, so a listing path with ".." at its front can't reach
    // files elsewhere.
    if (relative.empty() || *relative.begin() == "..") return;
    // The item is the folder itself, which happens when the folder is a bundle and that bundle is
    // broken.
    if (relative == ".") return removeAll(folder);
    fs::path at = folder;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        std::error_code ec;
        const auto type = fs::symlink_status(at, ec).type();
        if (type == fs::file_type::not_found) return;
        // With "a" a link in the folder, removing "a/b" deletes the link "a" and stops, leaving
        // the target's "b" alone.
        if (type == fs::file_type::symlink || std::next(part) == relative.end()) {
            removeAll(at);
            return;
        }
    }
}

fs::path withSuffix(fs::path p, std::string_view suffix) {
    p += std::string(suffix);
    return p;
}


// Strict check: besides malformed bytes it refuses overlong forms, surrogates and values above
// U+10FFFF.
bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // The sequence would run past the end; a lone first byte of a two-byte form at i = 0 gives
        // 0 + 1 >= 1.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point that needs this many continuation bytes. The bytes C0 80 decode to
        // 0, which is below 0x80, and are refused as overlong.
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string trimmed(std::string_view s) {
    auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// `absent` and `notText` are kept apart because an unmarked folder can still pass as "main", while
// one with an unreadable marker matches no revision.
enum class MarkerState { absent, notText, text };
std::pair<MarkerState, std::string> readMarker(const fs::path& folder) {
    std::string bytes;
    try {
        bytes = platform::paths::readModelFolderFile(folder / revisionMarkerName, "read revision marker");
    } catch (const fs::filesystem_error& e) {
        // A pipe, a device or a huge file in the marker's place is no marker of any revision.
        if (e.code() == std::errc::invalid_argument || e.code() == std::errc::file_too_large)
            return {MarkerState::notText, {}};
        // Every other filesystem error, a missing file above all, reads as no marker.
        return {MarkerState::absent, {}};
    }
    if (!isValidUTF8(bytes)) return {MarkerState::notText, {}};
    // Trimming drops the newline that writeRevisionMarker appends, so the text compares equal to
    // the bare revision.
    return {MarkerState::text, trimmed(bytes)};
}

// Hashes the file in 1 MiB blocks into a digest already started by the caller.
std::string digestFile(platform::Digest& digest, const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwFs("open", file, std::error_code(errno, std::generic_category()));
    std::unique_ptr<char[]> block(new char[1 << 20]);
    for (;;) {
        const ssize_t n = ::read(fd, block.get(), 1 << 20);
        if (n < 0) {
            // A signal interrupted the read before any data arrived; it is simply repeated.
            if (errno == EINTR) continue;
            // errno is saved first, because close may overwrite it.
            const std::error_code ec(errno, std::generic_category());
            ::close(fd);
            throwFs("read", file, ec);
        }
        if (n == 0) break;
        digest.update(block.get(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return digest.finishHex();
}

// The components up to and including the first that names a compiled bundle.
std::optional<std::string> bundleOf(const std::string& relative) {
    // "x/a.mlmodelc/weights/w.bin" gives "x/a.mlmodelc", and "x/w.bin" gives nullopt. Empty
    // components are dropped, so doubled slashes don't alter the name.
    std::string bundle;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string_view part(relative.data() + start, end - start);
        if (!part.empty()) {
            if (!bundle.empty()) bundle += '/';
            bundle += part;
            if (part.ends_with(".mlmodelc")) return bundle;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Looks at the entry itself, so a dangling link exists here although fs::exists would deny it.
bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The slash after the sub-path is required: for "v2", "v2/a" becomes "a", while "v2x/a" and "v2"
// itself come back unchanged.
std::string relativePath(const std::string& path, const std::optional<std::string>& subPath) {
    if (subPath && path.size() > subPath->size() && path.starts_with(*subPath) && path[subPath->size()] == '/')
        return path.substr(subPath->size() + 1);
    return path;
}

// The empty name is the one scanLocalCache gives a folder that is itself a bundle.
fs::path localURL(const std::string& name, const fs::path& folder) { return name.empty() ? folder : folder / name; }

bool isCacheTrusted(const fs::path& folder, const std::string& revision) {
    const auto [state, text] = readMarker(folder);
    switch (state) {
        // Unmarked folders belong to "main", for which ensureRevisionDirectory writes no marker.
        case MarkerState::absent: return revision == "main";
        case MarkerState::notText: return false;
        case MarkerState::text: return text == revision;
    }
    return false;
}

void writeRevisionMarker(const fs::path& folder, const std::string& revision) {
    if (auto ec = platform::paths::writeAtomically(folder / revisionMarkerName, revision + "\n"))
        throwFs("write revision marker", folder / revisionMarkerName, ec);
}

// Returns nullopt when there is nothing to reconcile: the revision is "main", a marker of any
// content exists, or the folder can't be resolved to a directory. Otherwise it gives bundles and
// loose files by their path relative to the folder.
std::optional<LocalCacheSnapshot> scanLocalCache(const fs::path& directory, const std::string& revision) {
    if (revision == "main") return std::nullopt;
    if (existsNoFollow(directory / revisionMarkerName)) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) return std::nullopt;
    // The iterator builds its paths from this resolved form, so the prefix length below must be
    // measured on the same string.
    const fs::path resolved = fs::canonical(directory, ec);
    if (ec) return std::nullopt;

    LocalCacheSnapshot snapshot;
    if (resolved.extension() == ".mlmodelc") snapshot.bundles.insert("");
    const std::size_t prefix = resolved.string().size() + 1;
    // Symbolic links inside the folder are never followed: one that points at the user's own
    // files would otherwise have them taken for unlisted model files and deleted. A link counts
    // as a file of its own (removing it removes the link only).
    fs::recursive_directory_iterator it(resolved, fs::directory_options::none, ec), end;
    if (ec) return snapshot;
    for (; it != end; it.increment(ec)) {
        if (ec) throwFs("scan", resolved, ec);
        const fs::path item = it->path();
        const std::string relative = item.string().substr(prefix);
        if (item.extension() == ".mlmodelc") {
            snapshot.bundles.insert(relative);
            // A bundle is recorded as one unit, and its contents are not listed as loose files.
            it.disable_recursion_pending();
            continue;
        }
        // Download leftovers and lock files are no model files; recorded, they would count as
        // unlisted and be deleted on their own.
        if (relative.ends_with(".partial") || relative.ends_with(".partial.etag") || relative.ends_with(lockFileSuffix))
            continue;
        std::error_code sec;
        const auto status = fs::symlink_status(item, sec);
        if (sec) {
            // The file vanished between the directory read and this call.
            if (sec == std::errc::no_such_file_or_directory) continue;
            throwFs("read attributes", item, sec);
        }
        if (status.type() == fs::file_type::regular || status.type() == fs::file_type::symlink)
            snapshot.files.insert(relative);
    }
    return snapshot;
}

// Brings an unmarked folder in line with the remote listing, keeping only what the hashes confirm,
// and then marks it. `remoteFiles` must already cover the valid local files, since unlisted ones
// are deleted. Hashing finishes before the first removal, so an exception while verifying leaves
// the folder untouched.
void reconcileCache(const fs::path& directory, const std::string& revision, const std::vector<RemoteFile>& remoteFiles,
                    const std::optional<std::string>& subPath) {
    const auto snapshot = scanLocalCache(directory, revision);
    if (!snapshot) return;

    const bool folderIsBundle = directory.extension() == ".mlmodelc";
    std::set<std::string> listedBundles, expectedPaths, brokenBundles;
    std::vector<fs::path> removals;
    std::set<fs::path> removalSet;
    std::vector<std::pair<fs::path, std::optional<std::string>>> verified;

    for (const auto& entry : remoteFiles) {
        const std::string relative = relativePath(entry.path, subPath);
        const std::optional<std::string> bundle = folderIsBundle ? std::optional<std::string>("") : bundleOf(relative);
        if (bundle) listedBundles.insert(*bundle);
        expectedPaths.insert(relative);
        const fs::path local = directory / relative;
        if (!verifyContentID(entry.size, entry.contentID, local)) {
            // One wrong or missing file condemns its whole bundle, while a loose file is removed
            // alone. If "a.mlmodelc/w.bin" fails, all of "a.mlmodelc" goes.
            if (bundle) brokenBundles.insert(*bundle);
            else if (removalSet.insert(local).second) removals.push_back(local);
        } else {
            verified.emplace_back(local, bundle);
        }
    }
    // A local bundle without a single remote entry belongs to no part of this revision.
    for (const auto& b : snapshot->bundles)
        if (!listedBundles.count(b)) brokenBundles.insert(b);
    for (const auto& f : snapshot->files)
        if (!expectedPaths.count(f) && removalSet.insert(directory / f).second) removals.push_back(directory / f);

    std::vector<fs::path> list;
    for (const auto& b : brokenBundles) list.push_back(localURL(b, directory));
    list.insert(list.end(), removals.begin(), removals.end());
    for (const auto& r : removals) {
        list.push_back(withSuffix(r, ".partial"));
        list.push_back(withSuffix(r, ".partial.etag"));
    }
    for (const auto& [url, bundle] : verified) {
        // The leftovers of these files disappear together with their bundle.
        if (bundle && brokenBundles.count(*bundle)) continue;
        list.push_back(withSuffix(url, ".partial"));
        list.push_back(withSuffix(url, ".partial.etag"));
    }
    for (const auto& item : list) removeInside(directory, item);

    createDirectories(directory);
    // Written last: if a removal throws, the folder stays unmarked and the next call starts over.
    writeRevisionMarker(directory, revision);
}

// Leaves an empty folder unless the present one already belongs to `revision`. Unlike
// reconcileCache it doesn't look at the files: a different or unreadable marker, or none for a
// revision other than "main", deletes everything.
void ensureRevisionDirectory(const fs::path& directory, const std::string& revision) {
    const auto [state, text] = readMarker(directory);
    if ((state == MarkerState::text && text == revision) || (state == MarkerState::absent && revision == "main")) {
        createDirectories(directory);
        return;
    }
    if (existsNoFollow(directory)) removeAll(directory);
    createDirectories(directory);
    if (revision != "main") writeRevisionMarker(directory, revision);
}

// Replaces any non-directory standing in the path. The walk starts at "/", so `directory` is
// expected to be absolute.
void ensureDirectory(const fs::path& directory) {
    std::error_code ec;
    if (fs::is_directory(directory, ec)) return;
    fs::path prefix = "/";
    for (const auto& component : directory.relative_path()) {
        prefix /= component;
        const auto status = fs::status(prefix, ec);
        // Nothing exists from here on, so nothing can block, and the rest is created in one go.
        if (status.type() == fs::file_type::not_found) {
            createDirectories(directory);
            return;
        }
        if (status.type() == fs::file_type::directory) continue;
        downloadLogger().warning("Removing file blocking directory creation: " + prefix.string());
        if (!fs::remove(prefix, ec) && ec) throwFs("remove", prefix, ec);
        if (!fs::create_directory(prefix, ec) && ec) throwFs("create folder", prefix, ec);
    }
}

// The cheap tests come first, so a file of the wrong size is never hashed. Without an expected ID
// the answer is false, which makes reconcileCache drop the file.
bool verifyContentID(std::int64_t expectedSize, const std::optional<RemoteFile::ContentID>& expected,
                     const fs::path& file) {
    if (!expected) return false;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() != fs::file_type::regular) return false;
    const auto size = fs::file_size(file, ec);
    if (ec) return false;
    const auto actual = static_cast<std::int64_t>(size);
    // A negative expected size means that it is unknown and skips this test.
    if (expectedSize >= 0 && expectedSize != actual) return false;

    std::string id = expected->value;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool git = expected->kind == RemoteFile::ContentID::Kind::gitBlobSHA1;
    // A SHA-1 has 40 hex digits and a SHA-256 has 64; an ID of another shape can't match anything.
    if (id.size() != (git ? 40u : 64u) || containsNonHexCharacter(id)) return false;
    try {
        return (git ? gitBlobSHA1OfFile(file) : sha256OfFile(file)) == id;
    } catch (const std::exception& e) {
        // A file deleted meanwhile is just unverified. Other read errors go to the caller, so that
        // an unreadable file isn't taken for a wrong one.
        if (isFileNotFound(e)) return false;
        throw;
    }
}

std::string sha256OfFile(const fs::path& file) {
    platform::Digest digest(platform::Digest::Algorithm::sha256);
    return digestFile(digest, file);
}

// Git hashes a blob with a header in front of its content: for a file of 12 bytes, "blob 12" and a
// NUL. The result therefore differs from a plain SHA-1 of the file.
std::string gitBlobSHA1OfFile(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) throwFs("read attributes", file, ec);
    platform::Digest digest(platform::Digest::Algorithm::sha1);
    const std::string header = "blob " + std::to_string(size);
    digest.update(header.c_str(), header.size() + 1);  // with its NUL
    return digestFile(digest, file);
}

// Checks the outer shape only: the path exists, is a directory (links are followed) and holds
// coremldata.bin. The other contents are not examined.
void validateModelBundle(const fs::path& bundle, const std::string& name) {
    std::error_code ec;
    const auto status = fs::status(bundle, ec);
    if (status.type() == fs::file_type::not_found)
        throw CocoaError(CocoaError::Code::fileNoSuchFile, bundle.string(), "Model file not found: " + name);
    if (status.type() != fs::file_type::directory)
        throw CocoaError(CocoaError::Code::fileReadCorruptFile, bundle.string(),
                         "Model path is not a directory: " + name);
    if (!fs::exists(bundle / "coremldata.bin", ec)) {
        downloadLogger().error("Missing coremldata.bin in " + name);
        throw CocoaError(CocoaError::Code::fileReadCorruptFile, bundle.string(),
                         "Missing coremldata.bin in model: " + name);
    }
}

// Names without the .mlmodelc ending are only tested for existence. A bundle must also pass
// validation and hold no .partial file.
bool isModelFileMissingOrIncomplete(const std::string& name, const fs::path& folder) {
    const fs::path item = folder / name;
    if (!name.ends_with(".mlmodelc")) return isFileMissing(name, folder);
    try {
        validateModelBundle(item, name);
    } catch (const CocoaError&) {
        return true;
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(item, fs::directory_options::follow_directory_symlink, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        // A .partial file shows that a download into this bundle didn't finish.
        if (it->path().extension() == ".partial") return true;
    }
    return false;
}

// Links are followed, so a dangling link counts as missing, and so does a path whose status can't
// be read.
bool isFileMissing(const std::string& name, const fs::path& folder) {
    std::error_code ec;
    return !fs::exists(folder / name, ec);
}

// Failure to delete is logged and not thrown, so the caller can go on and download over the
// remains.
void deleteCorruptedCache(const fs::path& folder) {
    if (!existsNoFollow(folder)) return;  // nothing to delete is no failure
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ec) {
        downloadLogger().info("Successfully deleted corrupted cache at " + folder.string());
        return;
    }
    if (ec == std::errc::no_such_file_or_directory) return;
    downloadLogger().warning("Failed to delete cache: " + ec.message());
    downloadLogger().info("Will attempt to overwrite during re-download");
}

// A file that is missing or can't be read counts as 0 bytes and is reported too; one larger than
// published is not. A line reads like "a.bin (10/25 bytes)".
std::vector<std::string> truncatedFiles(const std::vector<RemoteFile>& listing, const fs::path& folder,
                                        const std::optional<std::string>& subPath) {
    std::vector<std::string> lines;
    for (const auto& entry : listing) {
        // Without a positive published size there is nothing to fall short of.
        if (entry.size <= 0) continue;
        const std::string relative = relativePath(entry.path, subPath);
        std::error_code ec;
        auto size = fs::file_size(folder / relative, ec);
        const std::int64_t local = ec ? 0 : static_cast<std::int64_t>(size);
        if (local < entry.size)
            lines.push_back(relative + " (" + std::to_string(local) + "/" + std::to_string(entry.size) + " bytes)");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A std::system_error, which includes filesystem_error, is judged by its code alone. A platform
// error is followed down its chain of underlying errors, since the missing file may be the cause
// of a more general failure.
bool isFileNotFound(const std::exception& error) {
    if (const auto* sys = dynamic_cast<const std::system_error*>(&error))
        return sys->code() == std::errc::no_such_file_or_directory;
    for (const auto* e = dynamic_cast<const platform::Error*>(&error); e != nullptr; e = e->underlying()) {
        if (e->domain() == platform::domains::cocoa && (e->code() == 4 || e->code() == 260)) return true;
        if (e->domain() == platform::domains::posix && e->code() == ENOENT) return true;
    }
    return false;
}

// Accepts a required path, anything below it and, for directories, its parents. For the required
// "x/a", both the directory "x" and the file "x/a/b" match, but "x/ab" doesn't.
bool matchesRequiredPath(const std::string& path, bool isDirectory, const std::vector<std::string>& required) {
    for (const auto& r : required) {
        if (path == r || path.starts_with(r + "/")) return true;
        if (isDirectory && r.starts_with(path + "/")) return true;
    }
    return false;
}

// Compares the last component only, so a required name is found at any depth.
bool matchesRequiredFileName(const std::string& path, bool isDirectory, const std::set<std::string>& names) {
    if (isDirectory) return false;
    const auto slash = path.rfind('/');
    return names.count(slash == std::string::npos ? path : path.substr(slash + 1)) > 0;
}

// Two names come out as ["a", "b"], and an empty list as []. Quotes inside a name are not escaped.
std::string listLiteral(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
    return out + "]";
}

std::string localizedDescription(const std::exception& error) { return error.what(); }

}  // namespace vocalith::DownloadUtils
