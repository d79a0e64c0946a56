/*
 * Filters the incoming buffers, opens the file on the first one that passes, and finally closes it
 * and cuts it to the marks. The marks are on the buffers' clock, so finish() subtracts the first
 * sample's time to get the file times that trimFile() expects. A setup that sets failed_ is not
 * retried: later buffers are ignored.
 */
#include "app/core/recording/TrackWriter.h"

#include <algorithm>
#include <system_error>

#include "platform/media/AssetExport.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaError.h"

namespace ostrel {

namespace fs = std::filesystem;
using namespace platform::media;

TrackWriter::TrackWriter(fs::path url, Kind kind) : url_(std::move(url)), kind_(kind) {}

OutputSettings TrackWriter::outputSettings(const Kind& kind, const AudioFormat& source) {
    if (kind.type == Kind::Type::audio) {
        const int channels = source.channelCount > 1 ? 2 : 1;
        return AudioOutputSettings{formatMPEG4AAC, source.sampleRate, channels, channels == 2 ? 128000 : 64000};
    }
    return VideoOutputSettings{std::string(videoCodecH264), kind.width, kind.height,
                               std::max<std::int64_t>(kind.width * kind.height * 2, 1'000'000),
                               std::string(profileLevelH264HighAuto)};
}

bool TrackWriter::isCompleteFrame(const SampleBuffer& buffer) {
    return buffer.frameStatus() == FrameStatus::complete;
}

void TrackWriter::append(const SampleBuffer& buffer) {
    if (failed_) return;
    if (!buffer.dataIsReady() || !buffer.isValid()) return;
    if (kind_.type == Kind::Type::video && !isCompleteFrame(buffer)) return;
    const MediaTime pts = buffer.presentationTimeStamp();
    if (cutoff && pts >= *cutoff) return;
    // Pairs the buffer's time with the wall clock. It comes after the cutoff test, so dropped
    // samples do not move it, but before the input is asked, so a refused buffer still counts.
    last_ = Last{pts, std::chrono::system_clock::now()};
    if (!writer_) setUp(buffer);
    // setUp() may have failed just now, leaving both pointers null.
    if (!writer_ || !input_) return;
    // A buffer the input refuses is not held: the writer fills the gap it leaves with silence.
    if (writer_->status() == AssetWriter::Status::writing && input_->isReadyForMoreMediaData()) input_->append(buffer);
}

void TrackWriter::setUp(const SampleBuffer& buffer) {
    std::error_code ec;
    fs::remove(url_, ec);
    FileType fileType;
    OutputSettings settings;
    MediaType mediaType;
    if (kind_.type == Kind::Type::audio) {
        fileType = FileType::appleM4A;
        mediaType = MediaType::audio;
        const auto& format = buffer.audioFormat();
        if (!format) {
            failed_ = true;
            return;
        }
        settings = outputSettings(kind_, *format);
    } else {
        fileType = FileType::mpeg4;
        mediaType = MediaType::video;
        settings = outputSettings(kind_, {});
    }
    std::unique_ptr<AssetWriter> writer;
    try {
        writer = AssetWriter::make(url_, fileType);
    } catch (const MediaError&) {
        failed_ = true;
        return;
    }
    auto input = std::make_shared<AssetWriterInput>(mediaType, settings);
    input->expectsMediaDataInRealTime = true;
    if (!writer->canAdd(*input)) {
        failed_ = true;
        return;
    }
    writer->add(input);
    const MediaTime pts = buffer.presentationTimeStamp();
    // firstPTS_ is set only once writing has begun. Otherwise the writer is still kept, but
    // append() is stopped by its status and finish() returns at once.
    if (writer->startWriting()) {
        writer->startSession(pts);
        firstPTS_ = pts;
    }
    writer_ = std::move(writer);
    input_ = std::move(input);
}

void TrackWriter::finish() {
    if (!writer_ || writer_->status() != AssetWriter::Status::writing) return;
    // The order matters: the input is closed, then the session's end is set, and finishWriting()
    // completes the file before it is trimmed.
    input_->markAsFinished();
    if (stoppedAt) writer_->endSession(cutoff && *cutoff < *stoppedAt ? *cutoff : *stoppedAt);
    writer_->finishWriting();
    if (!firstPTS_) return;
    // With a first sample at 100 s, keepFrom at 105 s and cutoff at 160 s, head is 5 s and tail 60
    // s. A keepFrom before the first sample gives a head of zero.
    const MediaTime start = keepFrom && *keepFrom > *firstPTS_ ? *keepFrom : *firstPTS_;
    const MediaTime head = start - *firstPTS_;
    std::optional<MediaTime> tail;
    if (cutoff) tail = *cutoff - *firstPTS_;
    if (head > MediaTime::zero() || cutoff) trimFile(url_, head, tail);
}

void TrackWriter::trimFile(const fs::path& url, MediaTime from, std::optional<MediaTime> to) {
    AssetInfo info;
    try {
        info = loadAsset(url);
    } catch (const MediaError&) {
        return;
    }
    const MediaTime duration = info.duration;
    // A mark past the end is clamped: 60 s in a file of 58 s gives 58 s.
    const MediaTime end = to ? std::min(*to, duration) : duration;
    // Nothing would be cut, so the file is not rewritten.
    if (from <= MediaTime::zero() && end >= duration) return;
    // An empty span, such as from 70 s to 60 s, leaves the file whole.
    if (end <= from) return;
    const fs::path temporary = temporarySibling(url, "trimmed");
    std::error_code ec;
    fs::remove(temporary, ec);
    std::vector<PassthroughTrack> tracks;
    // Both kinds are cut to the same range and placed at zero, so the kept span opens the new
    // file.
    for (MediaType type : {MediaType::video, MediaType::audio})
        if (info.firstTrack(type)) tracks.push_back({url, type, TimeRange::fromStartEnd(from, end), MediaTime::zero()});
    try {
        exportPassthrough(tracks, temporary, url.extension() == ".mp4" ? FileType::mpeg4 : FileType::appleM4A);
    } catch (const MediaError&) {
        fs::remove(temporary, ec);
        return;
    }
    fs::rename(temporary, url, ec);
    if (ec) fs::remove(temporary, ec);
}

}  // namespace ostrel
