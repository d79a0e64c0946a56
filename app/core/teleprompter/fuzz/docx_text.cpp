// Word documents chosen for import: the zip container and the XML inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/teleprompter/DocumentText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ostrel::plainTextOfDocx(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
