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
        unsupportedSampleRate,
        nonFiniteSample,
    };
    static constexpr std::string_view domain = "Vocalith.AudioConverterError";

    // `underlying` is the platform's error, when there is one.
    static AudioConverterError conversionFailed(std::shared_ptr<const platform::Error> underlying = nullptr);
    static AudioConverterError sampleBufferCopyFailed(std::int32_t status);
    static AudioConverterError failedToCreateConverter();
    static AudioConverterError failedToCreateBuffer();
    static AudioConverterError sampleBufferFormatMissing();
    static AudioConverterError failedToCreateSourceFormat();
    // A file whose header declares a rate outside [minFileSampleRate, maxFileSampleRate].
    static AudioConverterError unsupportedSampleRate(double rate);
    // Audio that conditions a voice holding a NaN or an infinity (`index` counts output samples).
    static AudioConverterError nonFiniteSample(std::size_t index);

    Case errorCase() const noexcept { return case_; }

private:
    AudioConverterError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying = nullptr);
    Case case_;
};

// The rates a file's header may declare. Below, a few bytes would stand for hours once brought to
// a model's rate (a 10 KB file at 1 Hz is a billion bytes of samples); above, no recorder writes.
// Rates a caller picks for `resample` are not bound by these.
inline constexpr double minFileSampleRate = 8000;
inline constexpr double maxFileSampleRate = 384000;

// Throws unsupportedSampleRate unless a file's declared rate lies within the bounds above.
void checkFileSampleRate(double rate);

// The position of the first sample that is NaN or infinite, if any.
std::optional<std::size_t> firstNonFiniteSample(std::span<const float> samples) noexcept;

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
    // truncated recording is never taken for a complete one. A declared rate outside the file
    // bounds above fails with unsupportedSampleRate before anything is decoded.
    std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;
    // A recording that conditions a voice: its first `maxSeconds` (the whole file when absent),
    // mono at the target rate. Decoding stops once that much is gathered, so the rest of the file
    // costs nothing; the samples kept are those the whole conversion would give. A sample that
    // is NaN or infinite fails the call with nonFiniteSample.
    std::vector<float> resampleReferenceAudio(const std::filesystem::path& path,
                                              std::optional<double> maxSeconds = std::nullopt) const;
    // One buffer in target form.
    std::vector<float> resampleBuffer(const platform::media::PCMBuffer& buffer) const;
    // Mono samples at `sampleRate` brought to the target rate.
    std::vector<float> resample(std::span<const float> samples, double sampleRate) const;
    // A captured buffer's samples in target form (always through the conversion core).
    std::vector<float> resampleSampleBuffer(const platform::media::SampleBuffer& buffer) const;
    // A copy of a captured buffer's samples in the buffer's own format.
    platform::media::PCMBuffer extractAVAudioPCMBuffer(const platform::media::SampleBuffer& buffer) const;

private:
    std::vector<float> readFile(const std::filesystem::path& path, std::optional<std::size_t> maxSamples,
                                bool finiteOnly) const;
    std::vector<float> convertBuffer(const platform::media::PCMBuffer& buffer, double destinationRate) const;
    void logConversion(std::size_t in, std::size_t out) const;

    AppLogger logger_;
    platform::media::AudioFormat targetFormat_;
    bool debug_;
};

}  // namespace vocalith
