// "vocab.json" comes with downloaded models: any bytes are read or refused with the one error,
// and a vocabulary never holds more entries than the file has strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;  // the bound: a megabyte of JSON parses in well under a second
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto vocabulary = vocalith::parseTokenVocabulary(bytes);
        if (vocabulary.size() > size) std::abort();
    } catch (const vocalith::ASRError&) {
    }
    return 0;
}
