// Bucket lengths read from model file names: the input is one file name, tried with both prefixes
// the pipeline lists; a length found must print back into the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    for (std::string_view prefix : {std::string_view("KokoroAlbert_"), std::string_view("KokoroDecoderPre_")}) {
        const auto length = vocalith::kokorov3::bucketLength(name, prefix);
        if (!length) continue;
        if (!name.starts_with(prefix)) std::abort();
        if (name.find(std::to_string(*length < 0 ? -*length : *length)) == std::string_view::npos) std::abort();
    }
    return 0;
}
