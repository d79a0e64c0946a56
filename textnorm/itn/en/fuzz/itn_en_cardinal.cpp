// Any bytes into the English spoken number readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/en/Cardinal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::itn::en::cardinal::parse(text);
    (void)lexwright::itn::en::cardinal::parse_aviation(text);
    return 0;
}
