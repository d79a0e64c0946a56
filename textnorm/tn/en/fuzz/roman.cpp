// Any bytes into the English roman rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/tn/en/Roman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::tn::en::roman::parse(text);
    return 0;
}
