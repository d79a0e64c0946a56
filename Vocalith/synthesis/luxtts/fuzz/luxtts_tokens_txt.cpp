// tokens.txt comes from a model repository: any bytes must be refused or read without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        vocalith::AppLogger::setMirrorsToConsole(false);
        return true;
    }();
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto tokenizer = vocalith::LuxTtsTokenizer::parse(bytes);
        (void)tokenizer.tokenIds(bytes);  // the file's own text as phonemes
    } catch (const vocalith::LuxTtsError&) {
    }
    return 0;
}
