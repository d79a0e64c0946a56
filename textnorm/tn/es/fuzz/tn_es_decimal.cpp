// Any bytes into the Spanish decimal rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/tn/es/Decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::tn::es::decimal::parse(text);
    return 0;
}
