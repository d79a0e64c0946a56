// Any text through the chunker and the processor, as the manager runs them: the first byte
// chooses the language and the chunk length (1 to 128), the rest is the text (cut at 64 KiB; a
// request is far shorter). The processor's work is linear in the text (NFKD grows it at most
// 18 times); the chunker's is linear times the chunk length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    namespace C = vocalith::Supertonic3Constants;
    const std::string language(C::availableLanguages[data[0] % C::availableLanguages.size()]);
    const std::int64_t maxLength = 1 + (data[0] >> 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1 < 65536 ? size - 1 : 65536);

    static const vocalith::Supertonic3UnicodeProcessor processor = [] {
        vocalith::Supertonic3UnicodeProcessor p;
        for (std::int64_t v = 0; v < 0x1200; ++v) p.indexer.push_back(v);
        return p;
    }();
    const auto chunks = vocalith::Supertonic3TextChunker::chunkText(text, maxLength);
    for (const auto& chunk : chunks) {
        if (chunk.empty()) std::abort();
        try {
            const auto count = vocalith::Supertonic3UnicodeProcessor::taggedScalarCount(chunk, language);
            const auto out = processor.process({chunk}, {language});
            if (out.ids.size() != 1 || out.ids[0].size() != 128 || out.mask[0][0].size() != 128) std::abort();
            const auto used = count < 128 ? count : 128;
            for (std::int64_t i = 0; i < 128; ++i) {
                const bool inText = i < used;
                if (out.mask[0][0][std::size_t(i)] != (inText ? 1.0f : 0.0f)) std::abort();
                if (!inText && out.ids[0][std::size_t(i)] != 0) std::abort();
            }
        } catch (const vocalith::Supertonic3Error& e) {
            // A chunk may still normalise to nothing (only emoji or removed symbols).
            if (e.errorCase() != vocalith::Supertonic3Error::Case::emptyText) std::abort();
        }
    }
    // Whole requests too, including ones the chunker drops.
    try {
        processor.process({std::string(text)}, {language});
    } catch (const vocalith::Supertonic3Error& e) {
        if (e.errorCase() != vocalith::Supertonic3Error::Case::emptyText) std::abort();
    }
    return 0;
}
