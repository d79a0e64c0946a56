/*
 * Builds the default model configuration and works out the folder that downloaded models live in,
 * from the environment and, failing that, the user database. The folder functions put one path on
 * top of another and touch no files. `modelDirectory` looks at the variables itself first, and
 * turns to the temporary folder where `defaultModelsDirectory` would go on to the password entry.
 */
#include "Vocalith/ml/MLModelConfigurationUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vocalith::MLModelConfigurationUtils {

namespace {

// Application Support of the original platform: the XDG data home.
std::filesystem::path applicationSupportDirectory() {
    // A relative value is ignored, as the XDG base directory rules ask; it would otherwise make
    // the cache depend on the working directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // Services may run without HOME, so the password entry of the real user id is asked next;
        // without an entry the root folder is used.
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace

platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    return configuration;
}

std::filesystem::path defaultModelsDirectory() { return applicationSupportDirectory() / "Vocalith" / "Models"; }

}  // namespace vocalith::MLModelConfigurationUtils

namespace vocalith::MLModelConfigurationUtils {

std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo) {
    auto root = defaultModelsDirectory();
    return repo ? root / std::filesystem::path(std::string(repo->folderName())) : root;
}

}  // namespace vocalith::MLModelConfigurationUtils

namespace vocalith {

std::filesystem::path modelDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Stricter than the lookup above: a HOME such as "home/me" is not enough here unless
    // XDG_DATA_HOME is absolute.
    if ((data != nullptr && data[0] == '/') || (home != nullptr && home[0] == '/'))
        return MLModelConfigurationUtils::defaultModelsDirectory();
    // No data home to be found: the temporary folder stands in, as nothing else is writable for sure.
    std::error_code ec;
    auto temporary = std::filesystem::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    return temporary / "Vocalith" / "Models";
}

}  // namespace vocalith
