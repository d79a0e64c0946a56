// Token text as a classifier might write it: parse, then write every candidate back.
#include "textnorm/grammar/TokenText.h"
#include "textnorm/unicode/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright;
    // Parsing works on Unicode scalars, so the bytes are decoded first.
    const auto scalars = unicode::decode({reinterpret_cast<const char*>(data), size});
    const std::u32string text(scalars.begin(), scalars.end());
    std::size_t pos = 0;
    const auto fields = fst::parse_fields(text, pos);
    // Parsing moves `pos`; it may end at the text's size but not beyond it.
    if (pos > text.size()) __builtin_trap();
    for (const auto& f : fields) {
        // Each field is written alone, so the limits apply per field: at least one candidate, at
        // most kMaxCandidates.
        const auto written = fst::serialize_fields({f});
        if (written.empty() || written.size() > fst::kMaxCandidates) __builtin_trap();
    }
    return 0;
}
