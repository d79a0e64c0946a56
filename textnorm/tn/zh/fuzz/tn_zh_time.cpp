// Any bytes into the Mandarin time rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/tn/zh/Time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::tn::zh::time::parse(text);
    return 0;
}
