// The lexicon and aux files may be given by path: any bytes must load or be refused without harm.
// The input is the compressed lexicon, a NUL byte, then the aux document.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto cut = bytes.find('\0');
    const std::string_view lexicon = bytes.substr(0, cut);
    const std::string_view aux = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
    try {
        const auto g2p = vocalith::LuxTtsG2p::loadContents(lexicon, aux);
        // Every row the table finds is cut from its line again on lookup.
        for (const auto& [word, row] : g2p.entries())
            if (!g2p.entries().find(word)) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
