#pragma once
// Turns any audio the package is given (a file, a PCM buffer, float samples at some rate) into
// the one form every recognizer, diarizer and detector consumes: mono 32-bit float at the target
// rate, 16 kHz unless asked otherwise. Channels are averaged and resampled with one
// high-quality resampler whatever their count. Stateless between calls: one instance serves
// any number of threads.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/core/Error.h"
#include "platform/media/AudioFormat.h"

namespace platform::media {
class SampleBuffer;
}

namespace vocalith {

class AudioConverterError : public platform::ErrorKind<AudioConverterError> {
public:
    enum class Case {
        conversionFailed,
        sampleBufferCopyFailed,
        failedToCreateConverter,
        failedToCreateBuffer,
        sampleBufferFormatMissing,
        failedToCreateSourceFormat,
    };
    static constexpr std::string_view domain = "Vocalith.AudioConverterError";

    // `underlying` is the platform's error, when there is one.
    static AudioConverterError conversionFailed(std::shared_ptr<const platform::Error> underlying = nullptr);
    static AudioConverterError sampleBufferCopyFailed(std::int32_t status);
    static AudioConverterError failedToCreateConverter();
    static AudioConverterError failedToCreateBuffer();
    static AudioConverterError sampleBufferFormatMissing();
    static AudioConverterError failedToCreateSourceFormat();

    Case errorCase() const noexcept { return case_; }

private:
    AudioConverterError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying = nullptr);
    Case case_;
};

class AudioConverter {
public:
    // No format: 32-bit float, 16,000 Hz, mono, non-interleaved.
    explicit AudioConverter(std::optional<platform::media::AudioFormat> targetFormat = std::nullopt, bool debug = false);
    explicit AudioConverter(double sampleRate, bool debug = false);

    const AppLogger& logger() const noexcept { return logger_; }
    const platform::media::AudioFormat& targetFormat() const noexcept { return targetFormat_; }
    bool debug() const noexcept { return debug_; }

    // The whole file, mono at the target rate. Errors opening or reading the file are the media
    // layer's own, passed on unchanged; a file that fails part-way fails the whole call, so a
    // truncated recording is never taken for a complete one.
    std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;
    // One buffer in target form.
    std::vector<float> resampleBuffer(const platform::media::PCMBuffer& buffer) const;
    // Mono samples at `sampleRate` brought to the target rate.
    std::vector<float> resample(std::span<const float> samples, double sampleRate) const;
    // A captured buffer's samples in target form (always through the conversion core).
    std::vector<float> resampleSampleBuffer(const platform::media::SampleBuffer& buffer) const;
    // A copy of a captured buffer's samples in the buffer's own format.
    platform::media::PCMBuffer extractAVAudioPCMBuffer(const platform::media::SampleBuffer& buffer) const;

private:
    std::vector<float> convertBuffer(const platform::media::PCMBuffer& buffer, double destinationRate) const;
    void logConversion(std::size_t in, std::size_t out) const;

    AppLogger logger_;
    platform::media::AudioFormat targetFormat_;
    bool debug_;
};

}  // namespace vocalith
