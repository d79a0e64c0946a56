/*
 * Decides which remote entries belong to a download, by comparing path strings. The predicates are
 * handed to a tree listing, so for directories they answer a wider question than for files:
 * whether something wanted could lie below. Completing a listing scans the local folder, asks the
 * hub again for entries that match what was found, and merges both lists without duplicate paths.
 */
#include "Vocalith/cache/ListingFilters.h"

#include <string_view>

#include "Vocalith/cache/ModelCache.h"

namespace vocalith::DownloadUtils {

namespace {

bool isBundleLike(const std::string& p) {
    return p.ends_with(".mlmodelc") || p.ends_with(".mlpackage") || p.find(".mlmodelc/") != std::string::npos ||
           p.find(".mlpackage/") != std::string::npos;
}

}  // namespace

// Trailing slashes are ignored, so "a/b/" gives "b". A lone "/" gives an empty string.
std::string lastPathComponent(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::vector<RemoteFile> completeListing(const std::vector<RemoteFile>& listing, const std::filesystem::path& directory,
                                        Repo repo, const std::string& revision,
                                        const std::optional<std::string>& subPath, bool includeRootFiles,
                                        const HFTreeLister::Fetch& fetch) {
    const auto snapshot = scanLocalCache(directory, revision);
    // No snapshot means that there is nothing to reconcile, so the extra requests are spared.
    if (!snapshot) return listing;
    const std::string repoId(repo.remotePath());
    auto extra = HFTreeLister::listFiles(
        repoId, revision, subPath.value_or(""),
        [&](const std::string& p, bool dir) { return matchesLocalSnapshot(p, dir, subPath, snapshot->bundles, snapshot->files); },
        fetch);

    std::set<std::string> known;
    for (const auto& e : listing) known.insert(relativePath(e.path, subPath));
    for (const auto& e : extra) known.insert(relativePath(e.path, subPath));
    // Top-level local files that neither listing accounts for. Below a sub-path they may have come
    // from the repository root, which the listing of the sub-path doesn't cover.
    std::set<std::string> unexplained;
    for (const auto& f : snapshot->files)
        if (f.find('/') == std::string::npos && !known.count(f)) unexplained.insert(f);

    if (includeRootFiles && subPath && !unexplained.empty()) {
        auto root = HFTreeLister::listFiles(
            repoId, revision, "", [&](const std::string& p, bool dir) { return !dir && unexplained.count(p) > 0; },
            fetch);
        extra.insert(extra.end(), root.begin(), root.end());
    }

    std::vector<RemoteFile> result = listing;
    std::set<std::string> paths;
    for (const auto& e : result) paths.insert(e.path);
    // The original listing goes in first, so its entry wins when a path appears in both.
    for (auto& e : extra)
        if (paths.insert(e.path).second) result.push_back(std::move(e));
    return result;
}

bool matchesLocalSnapshot(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                          const std::set<std::string>& bundles, const std::set<std::string>& files) {
    const std::string r = relativePath(path, subPath);
    for (const auto& b : bundles) {
        // An empty bundle name stands for the folder itself being a bundle, so everything in it
        // matches. The added slash keeps "a.mlmodelc2" from matching "a.mlmodelc".
        if (b.empty() || b == r || r.starts_with(b + "/")) return true;
        // A parent directory has to match too, or the listing would not reach the bundle: "x" is
        // accepted for "x/a.mlmodelc".
        if (isDirectory && b.starts_with(r + "/")) return true;
    }
    if (files.count(r)) return true;
    if (isDirectory)
        for (const auto& f : files)
            if (f.starts_with(r + "/")) return true;
    return false;
}

// Without prefixes everything passes, or everything below the sub-path if there is one. With them,
// files pass by prefix or as side files with certain extensions, and directories pass if they can
// lead to a wanted file.
bool matchesRequiredModel(const std::string& path, bool isDirectory, const std::optional<std::string>& subPath,
                          const std::vector<std::string>& prefixes) {
    const auto related = [&](const std::string& p) {
        for (const auto& x : prefixes)
            if (p.starts_with(x) || x.starts_with(p + "/")) return true;
        return false;
    };
    const auto beginsWithPrefix = [&](const std::string& p) {
        for (const auto& x : prefixes)
            if (p.starts_with(x)) return true;
        return false;
    };
    if (!subPath) {
        if (prefixes.empty()) return true;
        if (isDirectory) return related(path);
        // Prefixes end with a slash, so a required plain file is found by adding one to the path:
        // "vocab.bin" matches the prefix "vocab.bin/".
        for (const auto& x : prefixes)
            if (x == path + "/") return true;
        return beginsWithPrefix(path) || path.ends_with(".json") || path.ends_with(".txt");
    }
    const std::string& s = *subPath;
    const bool inside = path.starts_with(s + "/");
    if (prefixes.empty()) return isDirectory ? (path == s || inside) : inside;
    if (isDirectory) {
        // Bundles are judged before the general `inside` rule, which would otherwise let in every
        // bundle below the sub-path, required or not.
        if (isBundleLike(path)) {
            const std::string p = path + "/";
            for (const auto& x : prefixes)
                if (p.starts_with(x) || x.starts_with(p)) return true;
            return false;
        }
        return path == s || inside || related(path);
    }
    // Inside a bundle the extension rule below doesn't apply, so a .json file of a bundle that
    // isn't required stays out.
    if (isBundleLike(path)) return inside && beginsWithPrefix(path);
    return inside && (beginsWithPrefix(path) || path.ends_with(".json") || path.ends_with(".model") ||
                      path.ends_with(".bin"));
}

// Bundles are left out because they are directories. A required "v2/vocab.json" counts as listed
// once "vocab.json" is among the names.
std::set<std::string> unlistedPlainModelNames(const std::set<std::string>& required,
                                              const std::set<std::string>& listedNames) {
    std::set<std::string> out;
    for (const auto& n : required)
        if (!n.ends_with(".mlmodelc") && !n.ends_with(".mlpackage") && !listedNames.count(lastPathComponent(n)))
            out.insert(n);
    return out;
}

}  // namespace vocalith::DownloadUtils
