// The files beside the Nemotron 3 graph come with a download: any bytes must give the silence
// embedding, the projection and the release marker their checked values or an error, never a
// crash, and nothing may cost more than the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Vocalith/diarization/nemotron3/Nemotron3Error.h"
#include "Vocalith/diarization/nemotron3/Nemotron3SideFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace side = vocalith::Nemotron3SideFiles;
    if (size > (std::size_t{1} << 22)) return 0;  // twice the projection's size bounds time and memory
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto embedding = side::decodeSilenceEmbedding(bytes, 512);
        if (embedding.size() != 512 || size / 4 != 512) __builtin_trap();
    } catch (const vocalith::Nemotron3Error&) {
        if (size / 4 == 512) __builtin_trap();
    }
    // The first byte picks a width, so short inputs reach other counts too.
    if (size > 0) {
        const int dims = data[0];
        try {
            if (side::decodeSilenceEmbedding(bytes.substr(1), dims).size() != static_cast<std::size_t>(dims))
                __builtin_trap();
        } catch (const vocalith::Nemotron3Error&) {
        }
    }
    const auto projection = side::decodeProjection(bytes);
    if (projection.has_value() != (size == static_cast<std::size_t>(side::projectionBytes))) __builtin_trap();
    const std::string marker = side::trimmedMarker(bytes.substr(0, side::markerReadLimit));
    if (marker.size() > side::markerReadLimit) __builtin_trap();
    if (!marker.empty() && (marker.front() == ' ' || marker.back() == '\n')) __builtin_trap();
    return 0;
}
