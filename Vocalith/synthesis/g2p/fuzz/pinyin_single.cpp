// The Mandarin single-character readings ("pinyin_single.bin") as the model store reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"

// Feeds arbitrary bytes to the single-character parser and builds a dictionary without phrases
// from the result; a LoadError counts as an ordinary rejection, while an exception of another type
// ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto singles =
            vocalith::MandarinPinyinDict::parseSingles(std::string_view(reinterpret_cast<const char*>(data), size));
        const vocalith::MandarinPinyinDict dict({}, singles);
        (void)dict.singles().size();
    } catch (const vocalith::MandarinPinyinDict::LoadError&) {
    }
    return 0;
}
