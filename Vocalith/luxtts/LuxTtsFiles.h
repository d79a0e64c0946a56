#pragma once
// Reading the LuxTTS front end's files whole, failing with the file system's error.

#include <filesystem>
#include <string>

namespace vocalith::luxtts {

// Every byte of the file; throws a platform::Error (Cocoa domain: 260 for a missing file, 256 for
// one that cannot be read) whose description names the file.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace vocalith::luxtts
