// The grapheme tokenizer's file comes with the model repository; the input is the file, then after
// a NUL byte the text to normalise and encode.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string_view file = input.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view("Hello there.") : input.substr(cut + 1);
    const std::string normalized = vocalith::ChatterboxTokenizer::normalizePunctuation(text);
    try {
        const auto tokenizer = vocalith::ChatterboxTokenizer::fromJson(file);
        try {
            tokenizer.validate(2454);
        } catch (const std::exception&) {
        }
        (void)tokenizer.encode(normalized, "en");
        (void)tokenizer.encode(text, text.substr(0, 4));
    } catch (const std::exception&) {
    }
    return 0;
}
