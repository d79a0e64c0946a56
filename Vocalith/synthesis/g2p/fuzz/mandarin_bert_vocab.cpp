// The Mandarin polyphone network's "vocab.txt" as read from its asset folder, then one encoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinBertTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vocalith::allScalars(text, [](std::int32_t) { return true; })) return 0;  // the loader refuses it
    try {
        const auto tokenizer = vocalith::MandarinBertTokenizer::parse(text, "vocab.txt");
        (void)tokenizer.encode({"中", "", "[UNK]", "\r"}, 8);
    } catch (const vocalith::MandarinBertTokenizer::LoadError&) {
    }
    return 0;
}
