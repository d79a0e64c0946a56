// The Mandarin word readings ("pinyin_phrases.bin") as the model store reads them; the longest key
// is counted in characters.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto phrases =
            vocalith::MandarinPinyinDict::parsePhrases(std::string_view(reinterpret_cast<const char*>(data), size));
        const vocalith::MandarinPinyinDict dict(std::move(phrases), {});
        (void)dict.maxPhraseCharCount();
    } catch (const vocalith::MandarinPinyinDict::LoadError&) {
    }
    return 0;
}
