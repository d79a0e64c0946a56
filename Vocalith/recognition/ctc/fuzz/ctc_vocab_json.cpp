// "vocab.json" comes with downloaded model sets: any bytes give a vocabulary or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/recognition/ctc/CtcModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)vocalith::CtcModels::parseVocabulary(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
