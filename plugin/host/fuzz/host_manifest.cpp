// The host's reading of a bundle manifest: any bytes give a manifest or a runtime_error, never
// a crash, and an accepted manifest never names a library outside the bundle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "plugin/host/BundleManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto manifest = trelisk::host::parseBundleManifest(std::string_view(reinterpret_cast<const char*>(data), size));
        if (manifest.executable.find('/') != std::string::npos || manifest.executable == "..") std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
