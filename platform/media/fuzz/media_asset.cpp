// Media files from outside (tracks left by a crash, files a user hands in): reading their tracks
// and copying their packets must fail cleanly, never crash.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/AssetExport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    using namespace platform::media;
    static const testsupport::TempDir dir("media-asset-fuzz");
    const fs::path input = dir / "input.mp4", output = dir / "output.mp4";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const AssetInfo info = loadAsset(input);
        std::vector<PassthroughTrack> tracks;
        for (MediaType type : {MediaType::audio, MediaType::video})
            if (info.firstTrack(type))
                tracks.push_back({input, type, TimeRange{MediaTime::make(1, 10), MediaTime::make(1, 1)}, MediaTime::zero()});
        exportPassthrough(tracks, output, FileType::mpeg4);
    } catch (const MediaError&) {
    }
    std::error_code ec;
    fs::remove(output, ec);
    return 0;
}
