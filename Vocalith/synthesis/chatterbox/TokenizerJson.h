#pragma once
// Reading the engines' JSON files: the tokenizer description's reader and integers (shared with
// the recognition side), and the whole file.

#include <filesystem>
#include <string>

#include "Vocalith/foundation/TokenizerJson.h"
#include "Vocalith/synthesis/chatterbox/ByteLevelBpe.h"

namespace vocalith {

// The whole file as bytes; a failure to read is a platform::Error in the POSIX domain.
std::string readWholeFile(const std::filesystem::path& url);

}  // namespace vocalith
