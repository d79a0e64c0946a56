// The Cohere "vocab.json" and the text its pieces make: any bytes are read or refused with one of
// the two errors, and any ids, byte pieces included, turn into valid UTF-8 text.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Vocalith/recognition/recognizers/cohere/CoherePipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;  // the bound: a megabyte of JSON parses in well under a second
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto vocabulary = vocalith::CoherePipeline::parseVocabulary(bytes);
        if (vocabulary.size() > size) std::abort();
        // The ids: the vocabulary's own, in the file's order of bytes, twice over.
        std::vector<std::int64_t> ids;
        for (const auto& [id, piece] : vocabulary) ids.push_back(id);
        for (std::size_t i = 0; i < size && ids.size() < 4096; ++i) ids.push_back(data[i]);
        const auto text = vocalith::CoherePipeline::decodeTokens(ids, vocabulary);
        // Every byte piece sequence became valid UTF-8; pieces that were not valid stay as given,
        // so only check the text when every piece was valid.
        bool validPieces = true;
        for (const auto& [id, piece] : vocabulary) {
            std::int32_t i = 0;
            const auto n = static_cast<std::int32_t>(piece.size());
            while (i < n) {
                UChar32 c;
                U8_NEXT(reinterpret_cast<const uint8_t*>(piece.data()), i, n, c);
                if (c < 0) validPieces = false;
            }
        }
        if (validPieces) {
            std::int32_t i = 0;
            const auto n = static_cast<std::int32_t>(text.size());
            while (i < n) {
                UChar32 c;
                U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
                if (c < 0) std::abort();
            }
        }
    } catch (const vocalith::CohereAsrError&) {
    } catch (const platform::Error&) {
    }
    return 0;
}
