// The Nano tokenizer's three files come with the model repository. One input holds, separated by
// NUL bytes, "vocab.json", "merges.txt", "added_tokens.json" and a text to normalise and encode.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (int k = 0; k < 3; ++k) {
        const auto cut = input.find('\0');
        parts.emplace_back(input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    const std::string text = vocalith::ChatterboxNanoTokenizer::normalizePunctuation(input);
    try {
        const vocalith::ChatterboxNanoTokenizer tokenizer(
            {"vocab.json", parts[0], "merges.txt", parts[1], "added_tokens.json", parts[2]});
        try {
            tokenizer.validate(50276);
        } catch (const std::exception&) {
        }
        (void)tokenizer.encode(text);
        (void)tokenizer.encode(input);
    } catch (const std::exception&) {
    }
    return 0;
}
