// tracks.json as found in a meeting's folder: what is read is written back and reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/recording/TrackOffsets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // the reader takes no larger record
    const auto offsets = ostrel::decodeTrackOffsets(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ostrel::decodeTrackOffsets(ostrel::encodeTrackOffsets(offsets)) != offsets) std::abort();
    return 0;
}
