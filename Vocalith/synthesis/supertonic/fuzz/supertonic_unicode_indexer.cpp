// Any bytes as "unicode_indexer.json", read whole under the model folder's size cap (16 MiB);
// inputs are cut at 1 MiB here. The reader builds no document: one integer per number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size < (1u << 20) ? size : (1u << 20));
    try {
        const auto table = vocalith::Supertonic3UnicodeProcessor::decodeIndexer(text);
        if (table.size() > text.size() / 2) std::abort();  // "[" and a digit per entry at least
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
