// Any bytes into the Mandarin numeral core.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/zh/Cardinal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace zh = lexwright::itn::zh::cardinal;
    // The view carries its length, so zero bytes and malformed UTF-8 reach the core too; the
    // results are dropped, as only the calls matter.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)zh::replace_zh_numbers(text);
    (void)zh::zh_to_number(text);
    (void)zh::format_zh_cardinal(text);
    (void)zh::format_zh_ordinal(text);
    return 0;
}
