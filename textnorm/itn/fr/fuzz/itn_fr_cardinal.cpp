// Any bytes into the French spoken number readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/fr/Cardinal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)lexwright::itn::fr::cardinal::parse(text);
    (void)lexwright::itn::fr::cardinal::words_to_number(text);
    return 0;
}
