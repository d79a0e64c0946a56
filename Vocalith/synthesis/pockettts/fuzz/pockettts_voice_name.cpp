// Voice names: whatever is asked for, the file read lies in "constants_bin".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const auto sanitized = vocalith::PocketTtsConstantsLoader::sanitizedVoiceName(name);
    if (sanitized.find_first_of("/.\\- \t\n") != std::string::npos) __builtin_trap();
    try {
        vocalith::PocketTtsConstantsLoader::loadVoice(name, "/nonexistent-pockettts-root");
        __builtin_trap();  // nothing exists there
    } catch (const vocalith::PocketTtsConstantsLoader::LoadError&) {
    }
    return 0;
}
