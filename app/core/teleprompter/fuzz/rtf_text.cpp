// RTF documents chosen for import.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/teleprompter/DocumentText.h"

// Feeds each fuzzer input to the RTF text extractor and drops the result, so only crashes and
// sanitizer reports matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ostrel::plainTextOfRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
