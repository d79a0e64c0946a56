// Text on its way into the Mandarin front end: numbers read out by the number rules, and the same
// bytes taken as a tone-marked and a digit-form syllable and spelled for the model.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/mandarin/MandarinBopomofoMap.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinNumberNormalizer.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace P = vocalith::MandarinPinyinNormalizer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vocalith::MandarinNumberNormalizer::normalize(text);
    const auto marked = P::normalize(text);
    (void)vocalith::MandarinBopomofoMap::encode(marked.base, marked.tone, true);
    if (const auto digits = P::parseDigitForm(text))
        (void)vocalith::MandarinBopomofoMap::encode(digits->base, digits->tone, false);
    return 0;
}
