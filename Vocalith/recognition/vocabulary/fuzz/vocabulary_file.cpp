// Vocabulary files come from users: both formats must refuse or accept any bytes without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)vocalith::CustomVocabularyContext::parseJson(bytes);
    } catch (const std::exception&) {
    }
    try {
        (void)vocalith::CustomVocabularyContext::parseSimpleFormat(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
