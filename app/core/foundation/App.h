#pragma once

#include <string_view>

namespace ostrel {

// Built in, not read from the running bundle: the keychain service and the log subsystem.
inline constexpr std::string_view bundleIdentifier = "com.trelisk.Ostrel";

}  // namespace ostrel
