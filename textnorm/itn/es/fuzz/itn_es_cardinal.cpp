// Any bytes into the Spanish spoken number readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/es/Cardinal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::itn::es::cardinal::parse(text);
    (void)lexwright::itn::es::cardinal::words_to_number(text);
    return 0;
}
