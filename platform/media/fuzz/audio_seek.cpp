// Audio files from outside, entered at a point: the timestamps a damaged file gives must not
// make a seek crash or loop; it ends in samples or a clean error.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    using namespace platform::media;
    static const testsupport::TempDir dir("ostrel-fuzz-seek");
    const fs::path file = dir / "input";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // The last two bytes choose where to enter, in hundreds of frames.
    std::uint16_t at = 0;
    if (size >= 2) std::memcpy(&at, data + size - 2, 2);
    try {
        auto audio = openAudioFileForReading(file);
        PCMBuffer buffer(audio->processingFormat(), 1024);
        audio->read(buffer, 1024);
        audio->seek(std::int64_t(at) * 100);
        for (int i = 0; i < 8; ++i) audio->read(buffer, 1024);
        audio->seek(std::int64_t(at) * 10);
        audio->read(buffer, 1024);
    } catch (const MediaError&) {
    }
    return 0;
}
