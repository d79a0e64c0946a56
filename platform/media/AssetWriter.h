#pragma once
// Writes media files from sample buffers: AAC audio in .m4a, H.264 video (High profile) in .mp4.
// A writer holds inputs, each encoding one track; the session's start time becomes file time zero.
//
// Files are written as fragmented MPEG-4, each fragment of about a second flushed to the file as
// it closes, so a process that dies mid-recording leaves a file that plays up to its last
// fragment; a finished file is rewritten as a plain one. Audio keeps its true timing: a gap in the presentation times (a buffer lost
// upstream) is filled with silence, and audio overlapping what was written is cut, so later
// audio never moves. A video frame is shown until the next one, the last until the session's end.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

struct AVPacket;

namespace platform::media {

enum class FileType { appleM4A, mpeg4 };

constexpr std::uint32_t fourCC(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t formatMPEG4AAC = fourCC("aac ");

struct AudioOutputSettings {
    std::uint32_t formatID = formatMPEG4AAC;
    double sampleRate = 48000;
    int numberOfChannels = 2;
    std::int64_t encoderBitRate = 128000;
    bool operator==(const AudioOutputSettings&) const = default;
};

inline constexpr std::string_view videoCodecH264 = "avc1";
inline constexpr std::string_view profileLevelH264HighAuto = "H264_High_AutoLevel";

struct VideoOutputSettings {
    std::string codec{videoCodecH264};
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t averageBitRate = 0;
    std::string profileLevel{profileLevelH264HighAuto};
    bool operator==(const VideoOutputSettings&) const = default;
};

using OutputSettings = std::variant<AudioOutputSettings, VideoOutputSettings>;

// A fragmented file is finished in a sibling "<stem>.finishing<extension>" (temporarySibling), which
// then takes its name: a crash meanwhile can leave that sibling behind.
inline constexpr std::string_view finishingTag = "finishing";

class AssetWriter;

class AssetWriterInput {
public:
    AssetWriterInput(MediaType mediaType, OutputSettings settings);
    ~AssetWriterInput();

    MediaType mediaType() const noexcept { return mediaType_; }
    const OutputSettings& outputSettings() const noexcept { return settings_; }
    bool expectsMediaDataInRealTime = false;

    // Encoding is synchronous, so a writing input is always ready.
    bool isReadyForMoreMediaData() const noexcept;
    // False when the buffer is not taken (not writing, finished, wrong kind, before the session,
    // or a frame not later than the previous one); an encoder failure fails the writer.
    bool append(const SampleBuffer& buffer);
    void markAsFinished();

private:
    friend class AssetWriter;
    struct Impl;
    // Hands an encoded packet (encoder time) to the file. A video frame's length is known only
    // when the next frame comes, so each video packet is held until then.
    bool place(AVPacket* packet);
    // Writes a held video packet as the last frame, shown until `end` (encoder time) when that
    // comes after it, else as long as the interval before it.
    bool placeLast(std::optional<std::int64_t> end);
    bool writeOut(AVPacket* packet);
    MediaType mediaType_;
    OutputSettings settings_;
    AssetWriter* owner_ = nullptr;
    std::unique_ptr<Impl> impl_;
};

class AssetWriter {
public:
    enum class Status { unknown, writing, completed, failed };

    // Throws MediaError(openFailed) when FFmpeg has no muxer for the type. Touches no file yet.
    static std::unique_ptr<AssetWriter> make(const std::filesystem::path& url, FileType fileType);
    ~AssetWriter();

    const std::filesystem::path& outputURL() const noexcept { return url_; }
    FileType outputFileType() const noexcept { return fileType_; }
    Status status() const noexcept { return status_; }
    // What failed, when status is failed.
    const std::optional<std::string>& error() const noexcept { return error_; }

    // Fragments of about a second (the default), or one plain file written at the finish (for
    // exports, which replace their target only once complete). Set before startWriting().
    void setFragmented(bool fragmented) noexcept { fragmented_ = fragmented; }

    // Inputs must be added before writing starts; an .m4a takes audio only.
    bool canAdd(const AssetWriterInput& input) const noexcept;
    void add(const std::shared_ptr<AssetWriterInput>& input);

    // Opens the encoders and the file; false (status failed) when either fails.
    bool startWriting();
    // Source time that becomes file time zero; appends before it are refused.
    void startSession(MediaTime sourceTime);
    // Source time at which the session ends, given before finishWriting(): the last video frame is
    // shown until then. A frame carries no length of its own, so without an end (or with one not
    // after it) the last frame lasts as long as the interval before it.
    void endSession(MediaTime sourceTime);
    // Drains the encoders and closes the file. Status completed, or failed with the reason.
    void finishWriting();

private:
    friend class AssetWriterInput;
    struct Impl;
    AssetWriter(std::filesystem::path url, FileType fileType);
    void fail(const std::string& reason);
    bool write(AVPacket* packet);

    std::filesystem::path url_;
    FileType fileType_;
    Status status_ = Status::unknown;
    std::optional<std::string> error_;
    bool fragmented_ = true;
    std::optional<MediaTime> sessionStart_;
    std::optional<MediaTime> sessionEnd_;
    std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::media
