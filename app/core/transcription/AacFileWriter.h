#pragma once
// An .m4a file of AAC audio written from float, non-interleaved buffers, for the speech-only and
// upload files. Every failure throws MediaError, so that a short file is never taken for a whole.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/media/AssetWriter.h"

namespace ostrel {

class AacFileWriter {
public:
    // Throws MediaError(openFailed) when the file or the encoder cannot be opened.
    AacFileWriter(const std::filesystem::path& path, double sampleRate, int channels, std::int64_t bitRate);
    // Appends the buffer's frames after the ones written so far.
    void write(const platform::media::PCMBuffer& buffer);
    // Finishes the file; throws when it could not be completed.
    void close();

private:
    std::unique_ptr<platform::media::AssetWriter> writer_;
    std::shared_ptr<platform::media::AssetWriterInput> input_;
    double sampleRate_;
    std::int64_t framesWritten_ = 0;
    bool closed_ = false;
};

}  // namespace ostrel
