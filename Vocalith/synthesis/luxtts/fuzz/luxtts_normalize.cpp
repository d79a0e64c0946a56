// Any text through the abbreviations, dotted letters and the number reading, under the integer checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // the conversion reads sentences, not books
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vocalith::LuxTtsEnglishNormalizer::normalize(text);
    (void)vocalith::LuxTtsEnglishNormalizer::isAllLetters(text);
    return 0;
}
