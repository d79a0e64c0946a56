// A voice pack in its JSON form: read into a pack whose raw bytes and slices are then taken. The
// downloader hands it at most one fetched file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto pack = vocalith::KokoroAneVoicePack::loadJSON(text);
        if (pack.binaryData().size() != 522240) std::abort();
        for (std::int64_t tokens : {-1, 1, 510, 511})
            if (pack.slice(tokens).styleS.size() != 128) std::abort();
    } catch (const vocalith::KokoroAneError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
