// A model folder's "model.json": parsed and checked, and written back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ml/MLModelError.h"
#include "platform/ml/MLModelManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto manifest = platform::ml::MLModelManifest::parse(text);
        (void)manifest.function(std::nullopt);
        if (!(platform::ml::MLModelManifest::parse(manifest.toJson()) == manifest)) std::abort();
    } catch (const platform::ml::MLModelError&) {
    }
    return 0;
}
