// A user's Mandarin custom lexicon text as the synthesis settings hand it over, then a lookup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto lexicon =
            vocalith::MandarinCustomLexicon::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)lexicon.longestMatch({"北", "京", "大", "学", "生"}, 0);
    } catch (const vocalith::KokoroAneError&) {
    }
    return 0;
}
