// The scripts file as it may be found on disk.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/teleprompter/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = ostrel::decodeScripts(std::string_view(reinterpret_cast<const char*>(data), size));
    if (decoded) (void)ostrel::encodeScripts(decoded->scripts);
    return 0;
}
