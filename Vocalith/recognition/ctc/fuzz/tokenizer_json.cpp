// "tokenizer.json" comes with downloaded model sets: loading and encoding must survive any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/recognition/ctc/BpeTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto tokenizer = vocalith::BpeTokenizer::parse(bytes);
        (void)tokenizer->encode("Hello  w\u00f6rld\r\n\u00a0x", false, true);
        (void)tokenizer->encode(bytes.substr(0, 64), false, false);
    } catch (const std::exception&) {
    }
    return 0;
}
