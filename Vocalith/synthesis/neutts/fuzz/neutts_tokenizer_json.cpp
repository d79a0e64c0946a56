// NeuTTS's "tokenizer.json" comes with the model repository; the input is the file, then after a
// NUL byte a text to encode.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string_view file = input.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view("Hello, 2024!") : input.substr(cut + 1);
    try {
        const auto tokenizer = vocalith::NeuTtsBpeTokenizer::fromJson(file);
        (void)tokenizer.encode(text);
    } catch (const std::exception&) {
    }
    return 0;
}
