// Safetensors files come with model repositories: opening and reading every tensor must refuse or
// accept any bytes without harm.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const vocalith::SafetensorsFile file("fuzz.safetensors", std::vector<std::uint8_t>(data, data + size));
        for (const auto& [name, entry] : file.entries()) {
            try {
                (void)file.table(name);
            } catch (const std::exception&) {
            }
            try {
                (void)file.int32s(name);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
