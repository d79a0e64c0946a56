#pragma once
// A thread-safe buffer for live audio that cuts the stream into fixed-length, possibly
// overlapping chunks for streaming models. Producers write samples (optionally stamped with the
// stream time at which they end); consumers bind a callback that gets every chunk as soon as it
// is complete, or poll. Each chunk comes with its start time on the stream's clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "platform/core/Error.h"

namespace platform {
class ThreadPool;
}
namespace platform::media {
class PCMBuffer;
class SampleBuffer;
}

namespace vocalith {

enum class AudioStreamChunkingStrategy {
    useFixedSkip,   // chunks start every skipSize samples; unread audio waits until the buffer overflows
    useMostRecent,  // each chunk is the newest audio; older unread audio is dropped
};

enum class AudioStreamStartupStrategy { startSilent, rampUpChunkSize, waitForFullChunk };

class AudioStreamError : public platform::ErrorKind<AudioStreamError> {
public:
    enum class Case { bufferTooSmall, invalidChunkSkip, invalidChunkDuration };
    static constexpr std::string_view domain = "Vocalith.AudioStreamError";
    explicit AudioStreamError(Case c);
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

class AudioStream {
public:
    struct Chunk {
        std::vector<float> chunk;
        double chunkStartTime = 0;
    };
    // May throw; the error reaches the writer.
    using Callback = std::function<void(std::vector<float> samples, double startTime)>;

    // chunkSkip defaults to chunkDuration; the buffer to chunkSkip + chunkDuration seconds.
    // Throws AudioStreamError.
    explicit AudioStream(double chunkDuration, std::optional<double> chunkSkip = std::nullopt, double streamStartTime = 0,
                         AudioStreamChunkingStrategy chunkingStrategy = AudioStreamChunkingStrategy::useFixedSkip,
                         AudioStreamStartupStrategy startupStrategy = AudioStreamStartupStrategy::startSilent,
                         double sampleRate = 16000, std::optional<double> bufferCapacitySeconds = std::nullopt);

    double sampleRate() const noexcept { return sampleRate_; }
    double chunkDuration() const noexcept { return chunkDuration_; }
    double chunkSkip() const noexcept { return chunkSkip_; }
    double chunkOverlap() const noexcept { return chunkDuration_ - chunkSkip_; }
    long chunkSize() const noexcept { return chunkSize_; }
    long skipSize() const noexcept { return skipSize_; }
    long overlapSize() const noexcept { return chunkSize_ - skipSize_; }
    long bufferCapacity() const noexcept { return long(buffer_.size()); }
    AudioStreamChunkingStrategy chunkingStrategy() const noexcept { return chunkingStrategy_; }
    bool hasNewChunk() const;

    // The callback runs on the writer's thread, outside the stream's lock, so it may itself
    // write to or read from the stream. Binding replaces any earlier callback.
    void bind(Callback callback);
    // Each chunk is handed to `pool` as a job of its own; the writer does not wait for it. The
    // pool must outlive the binding.
    void bind(platform::ThreadPool& pool, Callback callback);
    void unbind();

    // `atTime`: the stream time at which these samples end. Delivers every complete chunk to the
    // bound callback, oldest first, before returning; a callback's error stops delivery and is
    // passed on (undelivered chunks wait for the next write or a poll).
    void write(std::span<const float> samples, std::optional<double> atTime = std::nullopt);
    // Converted to mono at the stream's rate first; fails with AudioConverterError.
    void write(const platform::media::PCMBuffer& buffer, std::optional<double> atTime = std::nullopt);
    // A captured buffer, extracted and converted the same way.
    void write(const platform::media::SampleBuffer& buffer, std::optional<double> atTime = std::nullopt);

    // Checks for a chunk and takes it in one step, so two consumers never take the same one.
    std::optional<Chunk> readChunkIfAvailable();
    template <class F>
    auto withChunkIfAvailable(F&& f) -> std::optional<std::invoke_result_t<F, std::vector<float>, double>> {
        auto c = readChunkIfAvailable();
        if (!c) return std::nullopt;
        return std::forward<F>(f)(std::move(c->chunk), c->chunkStartTime);
    }

private:
    long nearest(double x) const;
    void store(const float* samples, long count, long capacity, long limit);
    void storeLocked(std::span<const float> samples, std::optional<double> atTime);
    std::optional<Chunk> takeChunkLocked();
    void deliver();

    const double sampleRate_;
    const double chunkDuration_;
    const double chunkSkip_;
    const long chunkSize_;
    const long skipSize_;
    const AudioStreamChunkingStrategy chunkingStrategy_;
    AudioConverter converter_;

    mutable std::mutex mutex_;
    long writeIndex_ = 0;
    long temporaryChunkSize_ = 0;
    double bufferStartTime_ = 0;
    std::vector<float> buffer_;
    std::shared_ptr<const Callback> callback_;
};

}  // namespace vocalith
