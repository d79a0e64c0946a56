// The asset path rule: a path it accepts stays inside the folder it is joined to and names one
// file (no NUL, no empty, "." or ".." piece).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    try {
        vocalith::KokoroAneV3Assets::validateAssetPath(path);
    } catch (const vocalith::KokoroAneError&) {
        return 0;
    }
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\0') != std::string_view::npos ||
        path.find("//") != std::string_view::npos || path == ".." || path.starts_with("../") ||
        path.find("/../") != std::string_view::npos || path.ends_with("/.."))
        std::abort();
    return 0;
}
