// Long Japanese text for the lattice: the input repeated to 16 KiB, over the tiny dictionary and
// IPAdic. The surfaces give the text back (white space aside), or the bounds refuse it.
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vocalith::JapaneseTokenizer tiny(std::make_shared<const vocalith::JapaneseMecabDictionary>(G2P_JA_TINY_DIR));
    static const vocalith::JapaneseTokenizer ipadic(
        std::make_shared<const vocalith::JapaneseMecabDictionary>(G2P_JA_IPADIC_DIR));
    if (size == 0) return 0;
    const std::string_view piece(reinterpret_cast<const char*>(data), size);
    std::string text;
    while (text.size() < 16384) text += piece;
    // Malformed bytes read as U+FFFD; white space is left out (an unknown word of a category
    // that white space shares may run over it).
    const auto visible = [](std::string_view bytes) {
        std::string out;
        vocalith::forEachScalar(bytes, [&](UChar32 c) {
            if (c < 0)
                out += "\uFFFD";
            else if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
                vocalith::appendUtf8(out, static_cast<char32_t>(c));
            return true;
        });
        return out;
    };
    const std::string expected = visible(text);
    for (const auto* tokenizer : {&tiny, &ipadic}) {
        try {
            std::string joined;
            for (const auto& word : tokenizer->tokenize(text)) joined += word.surface;
            if (visible(joined) != expected) std::abort();
        } catch (const vocalith::KokoroAneError&) {
        }
    }
    return 0;
}
