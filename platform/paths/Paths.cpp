/*
 * Works out the user's base folders from the environment on each call and keeps nothing, so a
 * changed variable shows in the next call. The XDG lookups share one helper that falls back to a
 * folder below home(). No folder is created or checked for existence.
 */
#include "platform/paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::paths {

namespace {

// The XDG rules ignore relative values: they would depend on the working folder.
std::filesystem::path fromEnvironment(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value) {
        std::filesystem::path p(value);
        if (p.is_absolute()) return p;
    }
    return home() / fallback;
}

}  // namespace

std::filesystem::path home() {
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    // Last resort, which keeps the fallbacks absolute: dataHome() then gives /.local/share.
    return "/";
}

std::filesystem::path dataHome() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return fromEnvironment("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path stateHome() { return fromEnvironment("XDG_STATE_HOME", ".local/state"); }

}  // namespace platform::paths
