// Any bytes into the German spoken number readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/de/Cardinal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::itn::de::cardinal::parse(text);
    (void)lexwright::itn::de::cardinal::decompose_compound_public(text);
    return 0;
}
