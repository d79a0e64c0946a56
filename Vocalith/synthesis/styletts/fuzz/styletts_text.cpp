// Any text through the English front end's tokeniser and both symbol tables' encoders. Inputs are
// cut at 64 KiB: the front end's requests are far shorter, and the work is linear in the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size < 65536 ? size : 65536);
    for (const auto& token : vocalith::StyleTTS2Phonemizer::splitIntoWordTokens(text)) {
        if (token.empty()) std::abort();
    }
    const auto ids = vocalith::StyleTTS2TextCleaner::encode(text, true);
    if (ids.empty() || ids[0] != 0 || ids.size() > text.size() + 1) std::abort();
    for (std::int32_t id : ids) {
        if (id < 0 || id >= static_cast<std::int32_t>(vocalith::StyleTTS2TextCleaner::vocabularySize())) std::abort();
    }
    const auto inflect = vocalith::encodeInflectSymbols(text);
    if (inflect.size() > text.size()) std::abort();
    for (std::int32_t id : inflect) {
        if (id < 0 || id >= static_cast<std::int32_t>(vocalith::inflectSymbols().size())) std::abort();
    }
    if (vocalith::intersperseBlanks(inflect).size() != 2 * inflect.size() + 1) std::abort();
    return 0;
}
