// "us_lexicon_cache.json" as the lexicon cache reads it from the Kokoro asset folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "platform/testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folder is static, so one directory serves every input of the process, and truncation
    // clears what the last input left in the file.
    static const testsupport::TempDir dir("lexicon-fuzz");
    const auto& folder = dir.path();
    {
        std::ofstream out(folder / "us_lexicon_cache.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A new cache for each input: one that had already loaded both maps would return without
    // reading the file.
    vocalith::LexiconAssetCache cache;
    try {
        cache.ensureLoaded(folder, {"a", "b", "\xCB\x88"});
        cache.lexicons();
    } catch (const vocalith::TTSError&) {
    }
    return 0;
}
