// Recognizer text into the symbol-word protection with the link-grammar tagger: it must return, and
// restoring must give back the words. Texts are cut to 512 bytes, as a window of the tagger reads.
#include "Vocalith/recognition/textnormalizer/SymbolWords.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::language::LinkGrammarTagger tagger;
    const std::string text(reinterpret_cast<const char*>(data), size < 512 ? size : 512);
    const auto p = vocalith::protectSymbolWords(text, tagger);
    const std::string back = vocalith::restoreSymbolWords(p.text, p.placeholders);
    if (p.placeholders.empty() && p.text != text && back != p.text) __builtin_trap();
    if (back.size() > text.size()) __builtin_trap();  // words come back joined by single blanks
    return 0;
}
