// The Japanese word list "ja_words.txt" as the front end reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto words = vocalith::parseJapaneseWordList(text);
    (void)words.contains(text);
    return 0;
}
