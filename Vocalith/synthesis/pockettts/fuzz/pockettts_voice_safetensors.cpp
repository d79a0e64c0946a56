// The stock-voice reader: the safetensors container and the layer tensors it holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        vocalith::PocketTtsConstantsLoader::readVoiceCacheSnapshot(bytes, "fuzz");
    } catch (const vocalith::PocketTtsConstantsLoader::LoadError&) {
    }
    return 0;
}
