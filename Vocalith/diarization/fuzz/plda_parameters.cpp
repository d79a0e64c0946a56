// The offline diarizer's PLDA parameters file ("plda-parameters.json") comes with the downloaded
// model set: any bytes must give values or a clear error, never a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "Vocalith/diarization/offline/OfflineDiarizerModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vocalith::OfflineDiarizerModels::parsePldaPsi(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
