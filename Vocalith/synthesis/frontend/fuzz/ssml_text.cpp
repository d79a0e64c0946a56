// SSML text handed to synthesis, through the SSML processor, the English normaliser's own rules
// and the chunker.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/synthesis/frontend/SSMLTagParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = vocalith::SSMLProcessor::process(text);
    {
        // The library declines, so every rule of the normaliser runs.
        vocalith::synthesis::ScopedLexwrightAnswer declines([](std::string_view, std::string_view) { return std::nullopt; });
        vocalith::EnglishTextNormalizer::normalize(result.text);
    }
    vocalith::chunkTextForSynthesis(text, static_cast<long>(size % 17) - 1, vocalith::sentenceTerminatorSet(), size % 2);
    return 0;
}
