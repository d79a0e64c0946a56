// The Mandarin segmenter's three HMM files as the model store hands their bytes to the parser: the
// first two bytes give the lengths of the start and transition files, the rest is split after them.
// Tables that parse then cut a few characters of the input, whatever floats they hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/synthesis/g2p/mandarin/MandarinJiebaHmm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t startSize = std::min<std::size_t>(data[0], rest.size());
    const std::size_t transSize = std::min<std::size_t>(data[1], rest.size() - startSize);
    try {
        const auto tables = vocalith::MandarinJiebaHmmTables::fromData(
            rest.substr(0, startSize), rest.substr(startSize, transSize), rest.substr(startSize + transSize));
        const vocalith::MandarinJiebaHmm hmm(tables);
        (void)hmm.segment("中文分词，abc\xff一二三");
        (void)vocalith::MandarinJiebaHmmTables::fromData(tables.encoded().start, tables.encoded().trans,
                                                         tables.encoded().emit);
    } catch (const vocalith::MandarinJiebaHmmTables::LoadError&) {
    }
    return 0;
}
