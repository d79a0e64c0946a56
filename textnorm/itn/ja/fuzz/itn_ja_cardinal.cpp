// Any bytes into the Japanese numeral core.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/itn/ja/Cardinal.h"

// The results are dropped: a failure shows as a crash, a hang or a sanitizer report, not as a
// wrong value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ja = lexwright::itn::ja::cardinal;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ja::replace_kanji_numbers(text);
    (void)ja::kanji_to_number(text);
    return 0;
}
