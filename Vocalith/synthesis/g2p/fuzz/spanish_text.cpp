// Text handed to the Spanish front end, read with a small lexicon whose first sounds can change.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vocalith::KokoroAneLexicon lexicon = [] {
        vocalith::KokoroAneLexicon l;
        l.lower = {{"boda", "bˈoda"}, {"dedo", "dˈedo"}, {"gato", "ɡˈato"}, {"vacío", ""}, {"nube", "nˈuβe"}};
        l.caseSensitive = {{"méxico", "mˈexiko"}};
        return l;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vocalith::SpanishG2P::phonemize(text, lexicon);
    (void)vocalith::SpanishG2P::phonemize(text, vocalith::KokoroAneLexicon::empty());
    return 0;
}
