/*
 * Encodes PCM buffers into an AAC track of an .m4a file. The constructor opens the file and starts
 * a session at time zero, write stamps each buffer by the number of frames before it, and close
 * completes the file. A caller must call close to learn whether the file is whole, since the
 * writer reports its final status there.
 */
#include "app/core/transcription/AacFileWriter.h"

#include "platform/media/MediaError.h"

namespace ostrel {

using platform::media::MediaError;

namespace {
std::string reasonOf(const platform::media::AssetWriter& w) { return w.error().value_or("unknown failure"); }
}  // namespace

AacFileWriter::AacFileWriter(const std::filesystem::path& path, double sampleRate, int channels, std::int64_t bitRate)
    : sampleRate_(sampleRate) {
    writer_ = platform::media::AssetWriter::make(path, platform::media::FileType::appleM4A);
    input_ = std::make_shared<platform::media::AssetWriterInput>(
        platform::media::MediaType::audio,
        platform::media::AudioOutputSettings{platform::media::formatMPEG4AAC, sampleRate, channels, bitRate});
    // Asked before the input is added, so an unsupported rate or channel count is reported with
    // its numbers.
    if (!writer_->canAdd(*input_))
        throw MediaError(MediaError::invalidFormat, "Cannot encode AAC at " + std::to_string(sampleRate) + " Hz, " +
                                                        std::to_string(channels) + " channels");
    writer_->add(input_);
    if (!writer_->startWriting())
        throw MediaError(MediaError::openFailed, "Cannot write " + path.string() + ": " + reasonOf(*writer_));
    writer_->startSession(platform::media::MediaTime::zero());
}

void AacFileWriter::write(const platform::media::PCMBuffer& buffer) {
    if (buffer.frameLength() == 0) return;
    // Time comes from the frame count, not from summed seconds, so rounding does not build up:
    // after 24000 frames at 16000 Hz the next buffer starts at 1.5 s.
    const auto pts = platform::media::MediaTime::make(framesWritten_, std::int32_t(sampleRate_));
    if (!input_->append(platform::media::SampleBuffer::audio(buffer, pts)))
        throw MediaError(MediaError::conversionFailed, "Cannot write audio to " + writer_->outputURL().string() +
                                                           ": " + reasonOf(*writer_));
    // Counted after the append has succeeded, so a refused buffer does not shift later times.
    framesWritten_ += buffer.frameLength();
}

void AacFileWriter::close() {
    if (closed_) return;
    // Set before finishing, so a second call returns at once even when the first one threw.
    closed_ = true;
    input_->markAsFinished();
    writer_->finishWriting();
    if (writer_->status() != platform::media::AssetWriter::Status::completed)
        throw MediaError(MediaError::conversionFailed,
                         "Cannot finish " + writer_->outputURL().string() + ": " + reasonOf(*writer_));
}

}  // namespace ostrel
