/*
 * Finds model files in a folder and turns a model name into a loaded model. A load tries the
 * compiled folder first and falls back to compiling the package, which leaves a compiled folder
 * for later loads. No lock is held: loaders share state only through the folder on disk, and a
 * rename publishes each finished copy. Bucket lengths are read from file names alone, without
 * opening a model.
 */
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelLoading.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "platform/core/UUID.h"

namespace fs = std::filesystem;

namespace vocalith::kokorov3 {

namespace {

const AppLogger& logger() {
    static const AppLogger instance("KokoroAneV3Pipeline");
    return instance;
}

// Does not follow links, so a dangling link counts as present. A status that cannot be read counts
// as absent.
bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Compiles the package into `compiled` through a staging copy, then loads it; the staging copy and
// the compiler's output never outlive the call.
std::shared_ptr<const platform::ml::MLModel> compileAndLoad(const fs::path& package, const fs::path& compiled,
                                                            const platform::ml::MLModelConfiguration& configuration) {
    const fs::path temporary = platform::ml::MLModel::compileModel(package);
    auto cleanUp = [&](const fs::path& staging) {
        removeItemQuietly(staging);
        removeItemQuietly(temporary);
        std::error_code ec;
        fs::remove(temporary.parent_path(), ec);  // the compiler's own folder, once empty
    };
    // The staging folder sits beside its target, so the rename stays within one folder even if the
    // compiler wrote its output to another file system. The UUID keeps concurrent loaders apart.
    const fs::path staging = compiled.string() + "." + platform::UUID().uuidString();
    try {
        fs::copy(temporary, staging, fs::copy_options::recursive);
    } catch (...) {
        cleanUp(staging);
        throw;
    }
    std::error_code moved;
    fs::rename(staging, compiled, moved);
    // A failed rename is tolerated when something already stands at the target, as when another
    // loader got there first: that copy is loaded below and this one's staging copy is deleted.
    if (moved && !somethingAt(compiled)) {
        cleanUp(staging);
        throw fs::filesystem_error("Cannot move the compiled model into place", staging, compiled, moved);
    }
    try {
        auto model = platform::ml::MLModel::load(compiled, configuration);
        cleanUp(staging);
        return model;
    } catch (...) {
        cleanUp(staging);
        throw;
    }
}

}  // namespace

// With prefix "dur_", "dur_128.mlpackage" gives 128, while "dur_128a.mlpackage" and
// "dur_.mlpackage" give none.
std::optional<std::int64_t> bucketLength(std::string_view fileName, std::string_view prefix) {
    std::string_view stem;
    for (std::string_view extension : {std::string_view(".mlpackage"), std::string_view(".mlmodelc")})
        if (fileName.size() > extension.size() && fileName.ends_with(extension))
            stem = fileName.substr(0, fileName.size() - extension.size());
    // Also rejects names without a known extension, whose stem is still empty, and guarantees that
    // `rest` has a first character to look at.
    if (stem.size() <= prefix.size() || !stem.starts_with(prefix)) return std::nullopt;
    std::string_view rest = stem.substr(prefix.size());
    // from_chars accepts a minus but no plus, so the plus is stripped here; without the check
    // after it, "+-5" would pass as -5.
    if (rest.front() == '+') {
        rest.remove_prefix(1);
        if (rest.starts_with('-')) return std::nullopt;  // one sign at most
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Digits followed by other text stop before the end, and a number beyond 64 bits reports an
    // error; both give none.
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

std::vector<std::int64_t> staticBuckets(const fs::path& folder, const std::string& prefix) {
    // A length present as both package and compiled folder is kept once.
    std::set<std::int64_t> lengths;
    for (const auto& entry : fs::directory_iterator(folder))
        if (const auto length = bucketLength(entry.path().filename().string(), prefix)) lengths.insert(*length);
    return {lengths.begin(), lengths.end()};
}

std::shared_ptr<const platform::ml::MLModel> loadModel(const fs::path& folder, const std::string& name,
                                                       platform::ml::MLComputeUnits computeUnits,
                                                       bool allowLowPrecisionAccumulationOnGPU) {
    const fs::path compiled = folder / (name + ".mlmodelc");
    const fs::path package = folder / (name + ".mlpackage");
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    configuration.allowLowPrecisionAccumulationOnGPU = allowLowPrecisionAccumulationOnGPU;

    if (somethingAt(compiled)) {
        try {
            return platform::ml::MLModel::load(compiled, configuration);
        } catch (const std::exception& e) {
            // No asset check covers the compiled copy: a damaged one would fail every later load.
            if (!somethingAt(package)) throw;
            logger().warning("Compiled " + compiled.filename().string() + " failed to load (" + e.what() +
                             "); compiling its package again");
            // Must precede the recompilation: a rename cannot replace a folder that has contents,
            // and compileAndLoad would then take the damaged copy for another loader's and load it
            // again.
            removeItemQuietly(compiled);
        }
    }
    if (somethingAt(package)) return compileAndLoad(package, compiled, configuration);
    throw KokoroAneV3Error::missingModel(name);
}

void removeItemQuietly(const fs::path& path) noexcept {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace vocalith::kokorov3
