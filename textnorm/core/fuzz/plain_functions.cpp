// The plain functions on outside text: the first byte picks the language of lexw_tn_fst, the rest
// is the text (cut at its first zero byte, as a C caller's string would be).
#include "textnorm/core/lexwright.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kLanguages[] = {"en", "de", "es", "fr", "hi", "ja", "zh", "EN"};
    const char* language = kLanguages[data[0] % 8];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char* out : {lexw_tn_fst(text.c_str(), language), lexw_normalize(text.c_str()),
                      lexw_tn_normalize_sentence_lang(text.c_str(), language),
                      lexw_normalize_sentence_lang(text.c_str(), language)}) {
        // A spelled address speaks a character in up to 13 bytes (Chinese "_" is " xia hua xian").
        if (out != nullptr && std::strlen(out) > 16 * text.size() + 64) __builtin_trap();
        lexw_free_string(out);
    }
    lexw_add_rule(text.c_str(), "x");
    lexw_remove_rule(text.c_str());
    return 0;
}
