// Any bytes as "tts.json". The file comes from the model folder, read whole under the folder's
// size cap (16 MiB); inputs are cut at 1 MiB here, the decoding being linear in the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "Vocalith/synthesis/supertonic/Supertonic3Config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size < (1u << 20) ? size : (1u << 20));
    try {
        const auto config = vocalith::Supertonic3Config::decode(text);
        // What decodes is safe to divide by and to multiply into 32-bit tensor sizes.
        if (config.ae.sampleRate < 1 || config.ae.baseChunkSize < 1 || config.ttl.chunkCompressFactor < 1 ||
            config.ttl.latentDim < 1)
            std::abort();
        if (config.ae.baseChunkSize * config.ttl.chunkCompressFactor > INT32_MAX ||
            config.ttl.latentDim * config.ttl.chunkCompressFactor > INT32_MAX || config.ae.sampleRate > INT32_MAX)
            std::abort();
        if (vocalith::Supertonic3Config::decode(config.encode()) != config) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
