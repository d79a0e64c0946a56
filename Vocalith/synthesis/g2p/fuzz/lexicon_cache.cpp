// A front end's lexicon cache ("fr_lexicon_cache.json", "es_lexicon_cache.json") as the model
// store hands its bytes to the decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto lexicon =
            vocalith::decodeLexiconCache(std::string(reinterpret_cast<const char*>(data), size), "fr_lexicon_cache.json");
        (void)lexicon.lower.size();
    } catch (const vocalith::KokoroAneError&) {
    }
    return 0;
}
