#pragma once
// Small helpers shared by the Kokoro downloads, the cache migration and the model store.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Vocalith/cache/ModelCache.h"
#include "platform/core/Error.h"
#include "platform/ml/MLModel.h"
#include "platform/paths/AtomicFile.h"

namespace vocalith::kokorodownload {

// Exists without following a final symbolic link.
inline bool existsNoFollow(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// A cached model bundle is complete when the model layer can load it, whatever its backend's
// files are called.
inline bool bundleCompleteNoFollow(const std::filesystem::path& bundle) {
    return existsNoFollow(bundle) && platform::ml::MLModel::hasCompleteFiles(bundle);
}

inline void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

// The description users see for a caught error.
inline std::string describe(const std::exception& e) { return DownloadUtils::localizedDescription(e); }

// "a, b, c"
inline std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Temporary sibling, then rename; the file system's error is thrown.
inline void writeAtomically(const std::filesystem::path& destination, std::string_view bytes) {
    if (const auto ec = platform::paths::writeAtomically(destination, bytes))
        throw std::filesystem::filesystem_error("write", destination, ec);
}

}  // namespace vocalith::kokorodownload
