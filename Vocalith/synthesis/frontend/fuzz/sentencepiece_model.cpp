// The SentencePiece model reader and the tokenizer built from what it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/frontend/SentencePieceTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const vocalith::SentencePieceTokenizer tokenizer(bytes);
        tokenizer.encode("hello  world \u00E9\u4E2D\u2603");
        tokenizer.encode(bytes.substr(0, 256));
    } catch (const vocalith::SentencePieceProto::ParseError&) {
    }
    return 0;
}
