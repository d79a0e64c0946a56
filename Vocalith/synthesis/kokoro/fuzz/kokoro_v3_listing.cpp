// A hub listing page or a cached "base-index-v3.json": decoded, its base files selected for both
// base folders, and the kept entries written and read back as the cache is.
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
        const auto entries = v3::decodeTreeFiles(text);
        for (const char* directory : {"ANE", "ANE-zh"}) {
            v3::Manifest manifest;
            manifest.base.directory = directory;
            try {
                const auto kept = v3::selectBaseFiles(entries, manifest);
                if (v3::decodeTreeFiles(v3::encodeTreeFiles(kept)) != kept) std::abort();
                for (const auto& e : kept) (void)v3::matchesListing({}, e);
            } catch (const vocalith::KokoroAneError&) {
            }
        }
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
