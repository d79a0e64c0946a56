#pragma once
// Sources of 16 kHz mono samples read window by window: an in-memory array, or a long recording
// converted once into a private temporary file of raw floats and read back window by window, so
// that hours of audio are never held in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "platform/core/Error.h"

namespace vocalith {

// Which capture stream live samples come from.
enum class AudioSource { microphone, system };

class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;
    virtual std::int64_t sampleCount() const = 0;
    // Copies at most `count` samples from `offset` (a negative offset reads from 0) into
    // `destination`; entries past what was available keep their values. Never fails.
    virtual void copySamples(float* destination, std::int64_t offset, std::int64_t count) const = 0;
};

struct ArrayAudioSampleSource final : AudioSampleSource {
    std::vector<float> samples;

    ArrayAudioSampleSource() = default;
    explicit ArrayAudioSampleSource(std::vector<float> s) : samples(std::move(s)) {}
    std::int64_t sampleCount() const override { return std::int64_t(samples.size()); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;
};

// Copies share the open temporary file; it closes with the last copy.
class DiskBackedAudioSampleSource final : public AudioSampleSource {
public:
    struct SampleFile;

    DiskBackedAudioSampleSource(std::shared_ptr<const SampleFile> file, std::filesystem::path fileURL, std::int64_t sampleCount);

    std::int64_t sampleCount() const override { return sampleCount_; }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;
    static constexpr int floatStride = 4;
    const std::filesystem::path& fileURL() const noexcept { return fileURL_; }
    // Removes the temporary file if it still has a name; errors are ignored. The samples stay
    // readable until the last copy of the source is gone.
    void cleanup() const;

private:
    std::shared_ptr<const SampleFile> file_;
    std::filesystem::path fileURL_;
    std::int64_t sampleCount_;
};

class AudioSourceError : public platform::ErrorKind<AudioSourceError> {
public:
    static constexpr std::string_view domain = "Vocalith.AudioSourceError";
    static AudioSourceError processingFailed(const std::string& message);
    const std::string& message() const noexcept { return message_; }

private:
    AudioSourceError(std::string message);
    std::string message_;
};

struct DiskBackedSourceResult {
    DiskBackedAudioSampleSource source;
    double loadDuration;  // seconds
};

class AudioSourceFactory {
public:
    AudioSourceFactory();

    // Converts the file, piece by piece, to mono float at `targetSampleRate` in a private
    // temporary file (mode 0600, the user's temporary folder) and maps it. On Linux the file is
    // unlinked as soon as it is open, so nothing is left behind by a failure or a crash.
    // Fails with AudioSourceError.
    DiskBackedSourceResult makeDiskBackedSource(const std::filesystem::path& file, int targetSampleRate) const;

    // "vocalith-streaming-<UUID>.raw" in the user's temporary folder.
    static std::filesystem::path makeTemporarySampleFileURL();

    const AppLogger& logger() const noexcept { return logger_; }

private:
    AppLogger logger_;
};

}  // namespace vocalith
