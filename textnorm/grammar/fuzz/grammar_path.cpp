// Outside text through a language's grammar path: the first byte picks the language, the rest is
// the text. No answer may be longer than the longest spelling of its input.
#include "textnorm/grammar/Driver.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::fst;
    if (size == 0) return 0;
    using Normalize = std::string (*)(std::string_view);
    static constexpr Normalize kLanguages[] = {de::normalize, en::normalize, es::normalize, fr::normalize,
                                               hi::normalize, ja::normalize, zh::normalize};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string out = kLanguages[data[0] % 7](text);
    if (out.size() > 16 * text.size() + 64) __builtin_trap();
    return 0;
}
