// Any text through the normaliser and the conversion on the shipped resources, under the integer
// and float-cast checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vocalith::LuxTtsG2p g2p = vocalith::LuxTtsG2p::loadBundledResources();
    if (size > 4096) return 0;  // sentences, not books: the conversion is linear in the text
    (void)g2p.phonemize(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
