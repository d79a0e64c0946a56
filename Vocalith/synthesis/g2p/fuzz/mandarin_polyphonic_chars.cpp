// The Mandarin polyphone network's "POLYPHONIC_CHARS.txt" as read from its asset folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vocalith::allScalars(text, [](std::int32_t) { return true; })) return 0;  // the loader refuses it
    try {
        const vocalith::MandarinPolyphoneCatalog catalog(text);
        for (const auto& c : catalog.chars())
            for (const auto label : *catalog.candidates(c)) (void)catalog.bopomofoDigitForm(label);
    } catch (const vocalith::MandarinPolyphoneCatalog::LoadError&) {
    }
    return 0;
}
