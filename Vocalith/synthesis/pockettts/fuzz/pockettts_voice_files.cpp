// Cloned-voice files and speaker-projection files: the first byte picks the kind, the rest is the
// file. Sizes are judged before any read, so no input costs more than its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The directory object is static, so one folder serves every input, and its files are overwritten
// in turn.
const fs::path& folder() {
    static const testsupport::TempDir dir("pockettts-voice-fuzz");
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // An even first byte selects a voice file, an odd one a projection file.
    const fs::path file = folder() / (data[0] % 2 == 0 ? "clone.voice" : "speaker_proj_weight.bin");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(body.data(), static_cast<std::streamsize>(body.size()));
    if (data[0] % 2 == 0) {
        try {
            // The same bytes go through both entrances, from disk and from memory.
            const auto voice = vocalith::PocketTtsVoiceCloner::loadVoice(file);
            const auto fromBytes = vocalith::PocketTtsVoiceCloner::readVoice(body, "clone.voice");
            // Compared by bits: the values may be NaN.
            if (voice.promptLength < 1 || voice.promptLength > 125 || voice.cacheSnapshot ||
                voice.audioPrompt.size() != static_cast<std::size_t>(voice.promptLength) * 1024 ||
                fromBytes.audioPrompt.size() != voice.audioPrompt.size() ||
                std::memcmp(fromBytes.audioPrompt.data(), voice.audioPrompt.data(), voice.audioPrompt.size() * 4) != 0 ||
                std::memcmp(voice.audioPrompt.data(), body.data(), voice.audioPrompt.size() * 4) != 0)
                __builtin_trap();
        } catch (const vocalith::PocketTTSError& e) {
            // Any size or content refusal has to be this case. A file system error is not a
            // PocketTTSError, so it is not caught and ends the run.
            if (e.errorCase() != vocalith::PocketTTSError::Case::processingFailed) __builtin_trap();
            try {
                // Bytes refused as a file must be refused in memory as well. The trap is not an
                // exception, so the catch after it cannot hide a call that returned normally.
                vocalith::PocketTtsVoiceCloner::readVoice(body, "clone.voice");
                __builtin_trap();  // the bytes and the file must agree
            } catch (const vocalith::PocketTTSError&) {
            }
        }
    } else {
        // Built once and kept, as only its file loader is exercised and the path is passed on each
        // call.
        static vocalith::PocketTtsModelStore store(vocalith::PocketTtsLanguage::french24L, folder(),
                                                   vocalith::PocketTtsPrecision::fp16,
                                                   vocalith::PocketTtsModelPlacement::gpu);
        const auto values = store.loadProjectionFile(file, vocalith::PocketTtsVoiceCloner::projectionValueCount);
        // Exactly 32768 * 4 = 131072 bytes must load, and a file one byte shorter or longer must
        // give an empty optional. There is no try block here, so a throw also ends the run.
        if (values.has_value() != (body.size() == 131072) || (values && values->size() != 32768)) __builtin_trap();
    }
    return 0;
}
