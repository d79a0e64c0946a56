#pragma once
// Audio files opened for reading: any format FFmpeg decodes (wav, m4a/AAC, mp3, flac, ...),
// handed out as 32-bit float, non-interleaved frames at the file's own rate and channel count.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/media/AudioFormat.h"

namespace platform::media {

class AudioFile {
public:
    // The most a file may claim; beyond, opening fails. Real audio stops at 768 kHz and at a few
    // dozen channels.
    static constexpr int maxSampleRate = 768000;
    static constexpr int maxChannelCount = 64;

    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Float, non-interleaved, at the file's rate and channel count.
    const AudioFormat& processingFormat() const noexcept;
    // Frames the file declares. Exact for PCM and for containers that index every sample; an
    // estimate otherwise, so readers go on until a read returns no frames.
    std::int64_t length() const noexcept;
    // Frames handed out so far.
    std::int64_t framePosition() const noexcept;

    // Reads up to `frames` frames (at most the buffer's capacity) into `buffer`, whose format
    // must be the processing format, and sets its frame length; 0 frames means the end.
    // Throws MediaError on a read or decode failure, and when the audio ends before the length
    // the file declares (a truncated file), so that lost audio is never taken for the whole.
    void read(PCMBuffer& buffer, std::uint32_t frames);

    // Makes the next read start at `frame` (negative: the start), sample for sample what reading
    // from the start would give there: compressed audio is entered a little earlier and decoded
    // up to it, as its first frames after a jump are incomplete. Past the end, reads return no
    // frames. Throws MediaError as read() does.
    void seek(std::int64_t frame);

private:
    struct Impl;
    void skip(std::int64_t frames);
    explicit AudioFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend std::unique_ptr<AudioFile> openAudioFileForReading(const std::filesystem::path& path);
};

// Opens the file's first audio stream. Throws MediaError when the file is missing, unreadable,
// or holds no audio stream FFmpeg can decode.
std::unique_ptr<AudioFile> openAudioFileForReading(const std::filesystem::path& path);

}  // namespace platform::media
