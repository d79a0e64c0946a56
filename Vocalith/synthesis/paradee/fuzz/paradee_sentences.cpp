// Any text through the manager's sentence split and the cut into pieces of at most 510 scalars.
// Inputs are cut at 64 KiB: requests are far shorter, and the work is linear in the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/paradee/ParadeeManager.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size < 65536 ? size : 65536);
    for (const auto& sentence : vocalith::ParadeeManager::splitIntoSentences(text)) {
        if (sentence.empty() || sentence.find('\n') != std::string::npos) std::abort();
        for (const auto& piece : vocalith::chunkTextForSynthesis(sentence, 510, vocalith::sentenceTerminatorSet(), true))
            if (vocalith::KokoroAneVocab::phonemeLength(piece) > 510) std::abort();
    }
    return 0;
}
