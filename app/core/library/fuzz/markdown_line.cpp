// Notes come from AI providers and search text from transcripts: any bytes must cut into lines,
// parse and search without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/library/LibrarySearch.h"
#include "app/core/library/MarkdownLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ostrel::markdownLines(text);
    (void)ostrel::localizedCaseInsensitiveContains(text, text.substr(size / 2, 8));
    return 0;
}
