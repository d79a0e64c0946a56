#include "Vocalith/audio/AudioSampleSource.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/MonoConverter.h"

namespace vocalith {

using platform::media::AudioFormat;
using platform::media::MediaError;
using platform::media::MonoConverter;
using platform::media::PCMBuffer;

namespace {

void copyWindow(const float* samples, std::int64_t available, float* destination, std::int64_t offset, std::int64_t count) {
    if (count < 1 || available <= 0) return;
    std::int64_t start = std::max<std::int64_t>(offset, 0);
    if (start >= available) return;
    std::int64_t n = std::min(available - start, count);
    if (samples + start != destination) std::memmove(destination, samples + start, std::size_t(n) * sizeof(float));
}

// A rate as a double that always shows a fraction: 48000.0.
std::string rateText(double rate) {
    char text[32];
    std::string s(text, std::to_chars(text, text + sizeof text, rate).ptr);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string randomUUID() {
    unsigned char b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        ssize_t r = ::getrandom(b + got, sizeof b - got, 0);
        if (r < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "getrandom");
        if (r > 0) got += std::size_t(r);
    }
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

// The temporary file: its descriptor is closed on every path, and a name it still has (where
// it could not be unlinked at once) is removed unless the source took the file over.
struct TemporaryFile {
    int fd = -1;
    std::filesystem::path named;
    ~TemporaryFile() {
        close();
        if (!named.empty()) ::unlink(named.c_str());
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void writeAll(int fd, const float* data, std::size_t count) {
    auto p = reinterpret_cast<const char*>(data);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Cannot write the temporary audio file");
        }
        p += w;
        left -= std::size_t(w);
    }
}

}  // namespace

// The temporary file stays open, unnamed, for as long as a copy of the source lives. Windows are
// read with pread rather than through a memory mapping: the kernel copies straight from the page
// cache, with no page faults, no page tables to tear down and nothing counted as resident, which
// on long recordings costs a small fraction of faulting the mapped pages in and handing them back.
struct DiskBackedAudioSampleSource::SampleFile {
    int fd = -1;
    explicit SampleFile(int descriptor) : fd(descriptor) {}
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;
    ~SampleFile() {
        if (fd >= 0) ::close(fd);
    }
    // Reads whole samples; a failed read leaves the rest of the destination as it was.
    void read(float* destination, std::int64_t start, std::int64_t n) const {
        auto* p = reinterpret_cast<char*>(destination);
        std::size_t left = std::size_t(n) * sizeof(float);
        auto at = off_t(start) * off_t(sizeof(float));
        while (left > 0) {
            const ssize_t r = ::pread(fd, p, left, at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return;
            p += r, at += r, left -= std::size_t(r);
        }
    }
};

void ArrayAudioSampleSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
    copyWindow(samples.data(), std::int64_t(samples.size()), destination, offset, count);
}

DiskBackedAudioSampleSource::DiskBackedAudioSampleSource(std::shared_ptr<const SampleFile> file, std::filesystem::path fileURL,
                                                         std::int64_t sampleCount)
    : file_(std::move(file)), fileURL_(std::move(fileURL)), sampleCount_(sampleCount) {}

void DiskBackedAudioSampleSource::copySamples(float* destination, std::int64_t offset, std::int64_t count) const {
    if (!file_ || count < 1 || sampleCount_ <= 0) return;
    const std::int64_t start = std::max<std::int64_t>(offset, 0);
    if (start >= sampleCount_) return;
    file_->read(destination, start, std::min(sampleCount_ - start, count));
}

void DiskBackedAudioSampleSource::cleanup() const {
    std::error_code ignored;
    std::filesystem::remove(fileURL_, ignored);
}

AudioSourceError::AudioSourceError(std::string message)
    : ErrorKind(std::string(domain), 0, "Processing failed: " + message), message_(std::move(message)) {}

AudioSourceError AudioSourceError::processingFailed(const std::string& message) { return AudioSourceError(message); }

AudioSourceFactory::AudioSourceFactory() : logger_("AudioSourceFactory") {}

std::filesystem::path AudioSourceFactory::makeTemporarySampleFileURL() {
    // The user's temporary folder, as the environment names it; a folder that does not exist
    // shows up as a failure to create the file, with its path.
    const char* tmpdir = std::getenv("TMPDIR");
    std::filesystem::path folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
    return folder / ("vocalith-streaming-" + randomUUID() + ".raw");
}

DiskBackedSourceResult AudioSourceFactory::makeDiskBackedSource(const std::filesystem::path& path, int targetSampleRate) const {
    const auto started = std::chrono::steady_clock::now();
    try {
        auto file = platform::media::openAudioFileForReading(path);
        const AudioFormat& input = file->processingFormat();
        checkFileSampleRate(input.sampleRate);
        const AudioFormat target = AudioFormat::standard(targetSampleRate, 1);
        if (!target.isValid())
            throw AudioSourceError::processingFailed("Invalid target sample rate " + std::to_string(targetSampleRate));

        const auto url = makeTemporarySampleFileURL();
        TemporaryFile out;
        out.fd = ::open(url.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd < 0) throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " + url.string());
        // The raw audio of a meeting must not outlive this call by accident: without a name the
        // file goes away with its descriptor, whatever happens.
        if (::unlink(url.c_str()) != 0) out.named = url;

        std::unique_ptr<MonoConverter> converter;
        try {
            converter = std::make_unique<MonoConverter>(input, target.sampleRate);
        } catch (const MediaError&) {
            throw AudioSourceError::processingFailed("Unsupported audio format " + input.description() +
                                                     "; failed to create converter");
        }
        logger_.debug("Streaming conversion " + rateText(input.sampleRate) + "Hz×" + std::to_string(input.channelCount) +
                      "ch → " + rateText(target.sampleRate) + "Hz×1ch");

        std::int64_t written = 0;
        try {
            constexpr std::uint32_t piece = 16384;
            PCMBuffer buffer(input, piece);
            std::vector<float> converted;
            converted.reserve(std::max<std::size_t>(converter->outputFrames(piece) + 1024, 1024));
            bool more = true;
            while (more) {
                converted.clear();
                try {
                    file->read(buffer, piece);
                } catch (const MediaError& e) {
                    throw AudioSourceError::processingFailed("Failed while reading audio: " + e.description());
                }
                more = buffer.frameLength() > 0;
                try {
                    if (more)
                        converter->convert(buffer, converted);
                    else
                        converter->finish(converted);
                } catch (const MediaError& e) {
                    throw AudioSourceError::processingFailed("Audio conversion failed: " + e.description());
                }
                writeAll(out.fd, converted.data(), converted.size());
                written += std::int64_t(converted.size());
            }
        } catch (const std::exception& e) {
            logger_.error(std::string("Streaming conversion failed before file mapping: ") + e.what());
            throw;
        }

        struct stat st {};
        if (::fstat(out.fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "Cannot read the temporary file's size");
        logger_.debug("Streaming audio temp file size=" + std::to_string(st.st_size) + " bytes");
        logger_.debug("Streaming audio total samples=" + std::to_string(written));

        auto sampleFile = std::make_shared<const DiskBackedAudioSampleSource::SampleFile>(out.fd);
        out.fd = -1;  // the source's file closes it now
        const std::int64_t sampleCount = std::int64_t(st.st_size) / DiskBackedAudioSampleSource::floatStride;
        // Fewer bytes on disk than were written means lost audio: never go on with it.
        if (sampleCount != written)
            throw AudioSourceError::processingFailed("Mapped sample count mismatch (reported=" + std::to_string(sampleCount) +
                                                     ", tracked=" + std::to_string(written) + ")");

        out.named.clear();  // from here on the source's cleanup() removes it
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        return {DiskBackedAudioSampleSource(std::move(sampleFile), url, sampleCount), took.count()};
    } catch (const AudioSourceError&) {
        throw;
    } catch (const std::exception& e) {
        std::string text = e.what();
        logger_.error("Streaming audio source creation failed: " + text);
        throw AudioSourceError::processingFailed(text);
    }
}

}  // namespace vocalith
