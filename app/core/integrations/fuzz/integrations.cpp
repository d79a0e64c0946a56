// The stored integration list comes from a file the user (or another version) may have changed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/integrations/Integration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = ostrel::parseIntegrations(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)ostrel::encodeIntegrations(decoded.integrations);
    return 0;
}
