// The LS-EEND model's "config" text comes with a downloaded model: any bytes must give a checked
// geometry or an error, never a crash, and a geometry that passes must be safe to allocate.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/lseend/LSEENDMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;  // a config is a few hundred bytes; bounds time and memory
    try {
        const auto m = vocalith::LSEENDMetadata::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)m.toJson().dump();
        m.validate();
        // What the stream allocates from a validated geometry stays small.
        const std::int64_t features = std::int64_t{m.melFrames()} * m.nMels;
        if (features < 1 || features > (std::int64_t{1} << 24) || m.nFFT() < m.winLength) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
