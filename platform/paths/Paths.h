#pragma once
// The per-user folders of the XDG base directory layout: data, configuration and caches.

#include <filesystem>

namespace platform::paths {

// $HOME, or the password database's home folder when HOME is unset.
std::filesystem::path home();
// $XDG_DATA_HOME or ~/.local/share: where Application Support lives.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME or ~/.config: where user defaults live.
std::filesystem::path configHome();
// $XDG_CACHE_HOME or ~/.cache.
std::filesystem::path cacheHome();
// $XDG_STATE_HOME or ~/.local/state.
std::filesystem::path stateHome();

}  // namespace platform::paths
