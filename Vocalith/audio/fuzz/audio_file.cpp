// Audio files as they come: the headers of any format FFmpeg opens, decoded and converted to the
// models' 16 kHz mono as every file the user picks is.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Vocalith/audio/AudioConverter.h"
#include "platform/core/Error.h"
#include "platform/testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const testsupport::TempDir dir("ostrel-fuzz-audio");
    const auto file = dir / "input";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        (void)vocalith::AudioConverter().resampleAudioFile(file);
    } catch (const platform::Error&) {
    }
    return 0;
}
