// A v3 manifest (pinned by its digest, but decoded before anything else checks it): decoded, its
// dependencies checked and its files selected. Anything kept must pass the path rule again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

namespace v3 = vocalith::KokoroAneV3Assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto manifest = v3::decodeManifest(text);
        try {
            v3::checkDependencies(manifest, vocalith::KokoroAneVariant::english, v3::pinned());
        } catch (const vocalith::KokoroAneError&) {
        }
        const auto kept = v3::validateManifest(manifest);
        if (kept.size() > manifest.files.size()) std::abort();
        for (const auto& f : kept) v3::validateAssetPath(f.path);  // throws nothing on a kept path
    } catch (const vocalith::KokoroAneError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
