// The chunker and chunk preparation on any text (bytes 0 to 2: budget, voice position, language).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Vocalith/testkit/synthesis/pockettts/LetterTokenizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"

namespace {

// Removes only the space character; tabs, line breaks and other white space stay and take part in
// the comparison.
std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace S = vocalith::PocketTtsSynthesizer;
    if (size < 3 || size > 4096) return 0;
    // Gives even positions from 0 to 510, while the limit passed with it runs from 1 to 511 in odd
    // steps.
    const std::int64_t position = (data[1] * 2) % 511;
    const std::int64_t budget = S::tokenBudget(1 + data[0] * 2, position);
    const auto language = vocalith::PocketTtsLanguage::allCases()[data[2] % 10];
    const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

    const auto chunks = S::chunkText(text, vocalith::testkit::pockettts::letterTokenizer(), budget, std::min<std::int64_t>(budget, 50),
                                     position, language);
    // Even blank or empty text must yield at least one chunk.
    if (chunks.empty()) __builtin_trap();
    std::string joined;
    for (const auto& chunk : chunks) {
        joined += chunk.text;
        // Each chunk is prepared with the flag both ways, and the trailing frame count must be 1
        // or 3 in either case.
        for (const bool mid : {false, true}) {
            const auto prepared = S::prepareText(chunk.text, mid, language);
            if (prepared.framesAfterEos != 1 && prepared.framesAfterEos != 3) __builtin_trap();
        }
        if (S::maxGenerationFrames(chunk.text) < 25 || S::estimatedFrames(chunk.text) < 1) __builtin_trap();
    }
    // Chunking may add or drop spaces at the seams, but all other bytes of the normalized text
    // must come through once and in order.
    if (withoutSpaces(joined) != withoutSpaces(S::normalizeText(text, language))) __builtin_trap();
    return 0;
}
