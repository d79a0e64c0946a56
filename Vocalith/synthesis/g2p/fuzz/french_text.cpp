// French text into FrenchG2P over a small lexicon, with a fallback that answers, answers the
// h-aspiré marker, answers nothing or throws, depending on the word.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"

namespace {

vocalith::KokoroAneLexicon lexicon() {
    vocalith::KokoroAneLexicon l;
    l.lower = {{"les", "le"}, {"amis", "ami"}, {"c'est", "sɛ"}, {"homme", "ɔm"}, {"aujourd'hui", "oʒuʁdɥˈi"},
               {"grand", "ɡʁɑ̃"}, {"vont", "vɔ̃"}, {"ça", "sa"}};
    l.caseSensitive = {{"Paris", "paʁˈi"}};
    l.hAspireWords = {"héros"};
    return l;
}

std::optional<std::string> fallback(const std::string& word) {
    switch (word.size() % 5) {
        case 0: return word;
        case 1: return "ʼ" + word;
        case 2: return std::nullopt;
        case 3: return "gɥœɔɲpsə‿ʼ" + word;
        default:
            if (word.size() % 7 == 0) throw std::runtime_error("fallback failed");
            return "";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vocalith::FrenchG2P g2p(lexicon(), fallback);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)g2p.phonemize(text);
        (void)g2p.phonemize(text);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
