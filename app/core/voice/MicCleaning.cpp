#include "app/core/voice/MicCleaning.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/core/voice/NearVoiceGate.h"
#include "app/core/voice/NoiseLog.h"
#include "platform/log/Log.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/MonoConverter.h"
#include "platform/voice/VoiceIsolation.h"

namespace ostrel {

namespace fs = std::filesystem;
namespace media = platform::media;
using platform::voice::VoiceIsolation;

namespace {

constexpr std::uint32_t chunkFrames = 4096;
constexpr double rate = 48000;
// The isolation hands each sample back later: the clean track is moved back by as much, so that
// the voice stays in step with the system audio it is mixed and played with.
constexpr std::size_t isolationDelay = VoiceIsolation::delay;

// The AAC file the clean track is written to, fed chunk by chunk.
class CleanWriter {
public:
    explicit CleanWriter(const fs::path& to) : writer_(media::AssetWriter::make(to, media::FileType::appleM4A)) {
        // Written whole in one go: the clean file is used only once complete, so fragments (and
        // the rewrite that removes them) would buy nothing.
        writer_->setFragmented(false);
        input_ = std::make_shared<media::AssetWriterInput>(
            media::MediaType::audio, media::AudioOutputSettings{media::formatMPEG4AAC, rate, 1, 64000});
        writer_->add(input_);
        if (!writer_->startWriting()) fail();
        writer_->startSession(media::MediaTime::zero());
    }
    void write(const media::PCMBuffer& buffer) {
        if (buffer.frameLength() == 0) return;
        if (!input_->append(media::SampleBuffer::audio(buffer, media::MediaTime::make(written_, std::int32_t(rate)))))
            fail();
        written_ += buffer.frameLength();
    }
    void finish() {
        input_->markAsFinished();
        writer_->finishWriting();
        if (writer_->status() != media::AssetWriter::Status::completed) fail();
    }

private:
    [[noreturn]] void fail() {
        throw media::MediaError(media::MediaError::openFailed,
                                "The clean microphone track could not be written: " +
                                    writer_->error().value_or("the encoder refused the audio"));
    }
    std::unique_ptr<media::AssetWriter> writer_;
    std::shared_ptr<media::AssetWriterInput> input_;
    std::int64_t written_ = 0;
};

}  // namespace

fs::path cleanFileURL(const fs::path& track) {
    return track.parent_path() / (track.stem().string() + ".clean.m4a");
}

void renderCleanMic(const fs::path& from, const fs::path& to, bool gatesFarVoices) {
    auto source = media::openAudioFileForReading(from);
    const auto format = source->processingFormat();
    media::MonoConverter converter(format, rate);
    // The isolation's own default strength (the live path's choice without high quality).
    VoiceIsolation isolation(false);
    CleanWriter writer(to);
    std::optional<NearVoiceGate> gate;
    if (gatesFarVoices) gate.emplace(rate);

    const auto total = static_cast<std::int64_t>(double(source->length()) * rate / format.sampleRate);
    media::PCMBuffer input(format, chunkFrames);
    media::PCMBuffer output(media::AudioFormat::standard(rate, 1), chunkFrames);
    std::vector<float> converted, isolated;
    converted.reserve(2 * chunkFrames + VoiceIsolation::blockSize);
    isolated.reserve(2 * chunkFrames + VoiceIsolation::blockSize);
    std::int64_t produced = 0;
    bool ended = false;

    std::size_t delayLeft = isolationDelay;
    bool flushed = false;
    auto isolate = [&](bool flush) {
        if (flush && !flushed) {
            // Silence after the end brings out the last samples the isolation still holds.
            flushed = true;
            converted.resize(converted.size() + isolationDelay, 0.0f);
            if (converted.size() % VoiceIsolation::blockSize != 0)
                converted.resize(
                    converted.size() + VoiceIsolation::blockSize - converted.size() % VoiceIsolation::blockSize, 0.0f);
        }
        std::size_t done = 0;
        for (; done + VoiceIsolation::blockSize <= converted.size(); done += VoiceIsolation::blockSize)
            isolation.process(converted.data() + done);
        const std::size_t early = std::min(delayLeft, done);
        delayLeft -= early;
        isolated.insert(isolated.end(), converted.begin() + std::ptrdiff_t(early), converted.begin() + std::ptrdiff_t(done));
        converted.erase(converted.begin(), converted.begin() + std::ptrdiff_t(done));
    };
    // Writes whole chunks of what is isolated; at the end, what remains, padded to the length.
    auto emit = [&](bool last) {
        if (last && std::int64_t(isolated.size()) < total - produced)
            isolated.resize(std::size_t(total - produced), 0.0f);
        std::size_t at = 0;
        while (produced < total && (isolated.size() - at >= chunkFrames || (last && at < isolated.size()))) {
            const auto frames = std::uint32_t(std::min<std::int64_t>(
                {total - produced, std::int64_t(chunkFrames), std::int64_t(isolated.size() - at)}));
            float* samples = output.floatChannelData(0);
            std::copy_n(isolated.begin() + std::ptrdiff_t(at), frames, samples);
            output.setFrameLength(frames);
            // The gate's blocks start afresh at every chunk; its levels carry over.
            if (gate) gate->process(samples, frames);
            writer.write(output);
            produced += frames;
            at += frames;
        }
        isolated.erase(isolated.begin(), isolated.begin() + std::ptrdiff_t(at));
    };

    while (!ended && produced < total) {
        source->read(input, chunkFrames);
        if (input.frameLength() == 0) {
            converter.finish(converted);
            ended = true;
        } else {
            converter.convert(input, converted);
        }
        isolate(ended);
        emit(false);
    }
    isolate(true);
    emit(true);
    writer.finish();
}

void cleanMicRecording(const fs::path& track, MicMode micMode) {
    if (micMode == MicMode::off) return;
    const auto clean = cleanFileURL(track);
    const auto started = std::chrono::steady_clock::now();
    try {
        renderCleanMic(track, clean, micMode == MicMode::justMe);
        // Replaces the track in one step: a reader sees the old track or the new one.
        fs::rename(clean, track);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        noiseLogger().notice("Cleaned the mic recording (" + std::string(micMode.rawValue()) + ") in " + seconds + "s");
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(clean, ec);
        noiseLogger().error(std::string("Could not clean the mic recording: ") + e.what());
    }
}

}  // namespace ostrel
