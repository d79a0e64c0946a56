// Text given to the Japanese front end over the tiny test dictionary, and the text preparation
// the manager runs before it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vocalith::JapaneseG2P g2p(
        std::make_shared<const vocalith::JapaneseMecabDictionary>(G2P_JA_TINY_DIR), "東京都\nあいう\n");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vocalith::normalizeJapaneseText(text);
    try {
        (void)g2p.phonemize(text);
    } catch (const vocalith::KokoroAneError&) {
    }
    return 0;
}
