// The sentence tokeniser on any text: every character but white space lands in one token.
#include "textnorm/core/Pretokenize.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/unicode/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright;
    const std::string text = unicode::repair_utf8({reinterpret_cast<const char*>(data), size});
    std::string joined, out;
    for (const auto& t : pretokenize(text)) {
        if (t.text.empty()) __builtin_trap();
        joined += t.text;
        append_with_prefix(out, t.prefix, t.text);
    }
    std::string expected;
    for (const auto w : split_whitespace(text)) expected += w;
    if (joined != expected) __builtin_trap();
    return 0;
}
