// The blank alignment of the grammar path over two texts (input and spoken), split at the first
// zero byte.
#include "textnorm/grammar/Driver.h"
#include "textnorm/unicode/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto cut = all.find('\0');
    const auto input = unicode::repair_utf8(all.substr(0, cut));
    const auto spoken = unicode::repair_utf8(cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1));
    const auto aligned = fst::align_punctuation(input, spoken);
    if (!unicode::is_valid_utf8(aligned)) __builtin_trap();
    fst::replace_with_char(spoken, U" .", U'.');
    return 0;
}
