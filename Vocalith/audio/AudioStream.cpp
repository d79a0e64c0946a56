/*
 * Collects live samples in one fixed-size linear buffer and cuts chunks from its front or its end.
 * A write converts its input if needed, stores it under the mutex, then runs the delivery loop,
 * which takes chunks one by one under the same mutex and calls the callback with it released.
 * Polling takes chunks through the same routine, so a chunk goes either to the callback or to a
 * poller. Throughout, bufferStartTime_ is the stream time of buffer_[0] and writeIndex_ the number
 * of samples held; code that shifts the buffer must move both.
 */
#include "Vocalith/audio/AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/concurrency/ThreadPool.h"

namespace vocalith {

namespace {

// The integer nearest to x, halves away from zero.
long roundHalfAway(double x) { return std::lround(x); }

}  // namespace

// The case's position in the enum is both the error code and the number in the text
// (bufferTooSmall is 0), so reordering the cases changes both.
AudioStreamError::AudioStreamError(Case c)
    : ErrorKind(std::string(domain), static_cast<std::int64_t>(c),
                "The operation couldn’t be completed. (Vocalith.AudioStreamError error " + std::to_string(int(c)) + ".)"),
      case_(c) {}

AudioStream::AudioStream(double chunkDuration, std::optional<double> chunkSkip, double streamStartTime,
                         AudioStreamChunkingStrategy chunkingStrategy, AudioStreamStartupStrategy startupStrategy,
                         double sampleRate, std::optional<double> bufferCapacitySeconds)
    : sampleRate_(sampleRate),
      chunkDuration_(chunkDuration),
      chunkSkip_(chunkSkip.value_or(chunkDuration)),
      chunkSize_(roundHalfAway(chunkDuration * sampleRate)),
      skipSize_(roundHalfAway(chunkSkip_ * sampleRate)),
      chunkingStrategy_(chunkingStrategy),
      converter_(sampleRate) {
    if (chunkSize_ < 1) throw AudioStreamError(AudioStreamError::Case::invalidChunkDuration);
    // A skip no longer than the chunk keeps the overlap, chunkSize_ - skipSize_, from going
    // negative; the copies in takeChunkLocked rely on that.
    if (skipSize_ < 1 || skipSize_ > chunkSize_) throw AudioStreamError(AudioStreamError::Case::invalidChunkSkip);
    const long capacity = roundHalfAway(bufferCapacitySeconds.value_or(chunkSkip_ + chunkDuration) * sampleRate);
    if (capacity < chunkSize_) throw AudioStreamError(AudioStreamError::Case::bufferTooSmall);
    // The zeros are used: startSilent counts the first chunkSize_ - skipSize_ of them as samples
    // already written. The size never changes afterwards and serves as the capacity.
    buffer_.assign(std::size_t(capacity), 0.0f);
    switch (startupStrategy) {
        case AudioStreamStartupStrategy::startSilent:
            // The first chunk is complete after skipSize real samples and starts at or before the stream.
            writeIndex_ = chunkSize_ - skipSize_;
            temporaryChunkSize_ = chunkSize_;
            bufferStartTime_ = streamStartTime - (chunkDuration - chunkSkip_);
            break;
        case AudioStreamStartupStrategy::rampUpChunkSize:
            // Chunks grow by one skip at a time: with a chunk of 16000 and a skip of 6000 samples
            // they hold 6000, 12000, then 16000.
            temporaryChunkSize_ = skipSize_;
            bufferStartTime_ = streamStartTime;
            break;
        case AudioStreamStartupStrategy::waitForFullChunk:
            temporaryChunkSize_ = chunkSize_;
            bufferStartTime_ = streamStartTime;
            break;
    }
}

long AudioStream::nearest(double x) const { return roundHalfAway(x); }

// The answer may be out of date once the lock is released; readChunkIfAvailable checks and takes
// under one lock.
bool AudioStream::hasNewChunk() const {
    std::lock_guard lock(mutex_);
    return writeIndex_ >= temporaryChunkSize_;
}

void AudioStream::bind(Callback callback) {
    auto shared = std::make_shared<const Callback>(std::move(callback));
    std::lock_guard lock(mutex_);
    callback_ = std::move(shared);
}

void AudioStream::bind(platform::ThreadPool& pool, Callback callback) {
    // Each job shares ownership of the callback, so jobs already posted can still run it after
    // unbind or a new bind.
    bind([&pool, callback = std::make_shared<Callback>(std::move(callback))](std::vector<float> samples, double start) {
        pool.post([callback, samples = std::move(samples), start]() mutable { (*callback)(std::move(samples), start); });
    });
}

void AudioStream::unbind() {
    std::lock_guard lock(mutex_);
    callback_.reset();
}

// Stores `count` values (zeros when `samples` is null), dropping the oldest audio when they do
// not fit: only the newest values that fit remain, and the buffer's start time follows.
void AudioStream::store(const float* samples, long count, long capacity, long limit) {
    if (count <= 0) return;
    if (writeIndex_ + count > capacity) {
        // With capacity and limit 24000, 20000 samples held and 8000 arriving, drop is 4000 and
        // 16000 are kept, which fills the buffer. With a limit of 16000 (useMostRecent), drop is
        // 12000 and only 8000 old samples stay.
        const long drop = writeIndex_ + count - std::max(limit, 0L);
        const long kept = std::max(writeIndex_ - drop, 0L);
        if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + (writeIndex_ - kept), std::size_t(kept) * sizeof(float));
        bufferStartTime_ += double(drop) / sampleRate_;
        // When the input alone exceeds the limit, its oldest part goes too: 30000 new samples
        // after 20000 held, limit 24000, give drop 26000, nothing kept and 6000 input samples
        // skipped.
        const long skipped = std::min(std::max(drop - writeIndex_, 0L), count);
        writeIndex_ = kept;
        if (samples) samples += skipped;
        count -= skipped;
    }
    if (samples)
        std::memcpy(buffer_.data() + writeIndex_, samples, std::size_t(count) * sizeof(float));
    else
        std::fill_n(buffer_.data() + writeIndex_, count, 0.0f);
    writeIndex_ += count;
}

void AudioStream::storeLocked(std::span<const float> samples, std::optional<double> atTime) {
    const long count = long(samples.size());
    const long capacity = long(buffer_.size());
    auto limitFor = [&](long cap) { return chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? cap : temporaryChunkSize_; };
    if (atTime) {
        // Both ends are compared in whole samples. With a start time of 0 at 16 kHz, 8000 samples
        // held and 1600 arriving, end is 9600: an atTime of 0.7 s (11200) first adds 1600 zeros,
        // while 0.5 s (8000) moves writeIndex_ back to 6400.
        const long end = nearest(bufferStartTime_ * sampleRate_) + writeIndex_ + count;
        const long target = nearest(*atTime * sampleRate_);
        if (target > end) {
            // Silence for the gap, leaving room for the samples themselves.
            const long reduced = std::max(capacity - count, 0L);
            const long limit = chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip ? reduced
                                                                                              : std::max(temporaryChunkSize_ - count, 0L);
            store(nullptr, target - end, reduced, limit);
        } else if (target < end) {
            // The samples overwrite the newest buffered ones.
            writeIndex_ -= end - target;
            // The new samples begin before everything held, so the buffer empties and its start
            // time moves back (writeIndex_ is negative here) to the time of their first sample.
            if (writeIndex_ < 0) {
                bufferStartTime_ += double(writeIndex_) / sampleRate_;
                writeIndex_ = 0;
            }
        }
    }
    store(samples.data(), count, capacity, limitFor(capacity));
}

std::optional<AudioStream::Chunk> AudioStream::takeChunkLocked() {
    if (writeIndex_ < temporaryChunkSize_) return std::nullopt;
    Chunk c;
    // False only while rampUpChunkSize is still growing. Such a chunk removes nothing from the
    // buffer, so the next, longer one contains its samples again.
    const bool full = temporaryChunkSize_ == chunkSize_;
    if (chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip) {
        c.chunk.assign(buffer_.begin(), buffer_.begin() + temporaryChunkSize_);
        c.chunkStartTime = bufferStartTime_;
        if (full) {
            // The ranges may overlap, hence memmove. The last chunkSize_ - skipSize_ samples of
            // this chunk stay as the beginning of the next.
            std::memmove(buffer_.data(), buffer_.data() + skipSize_, std::size_t(writeIndex_ - skipSize_) * sizeof(float));
            writeIndex_ -= skipSize_;
            bufferStartTime_ += double(skipSize_) / sampleRate_;
        }
    } else {
        const long start = writeIndex_ - temporaryChunkSize_;
        c.chunk.assign(buffer_.begin() + start, buffer_.begin() + writeIndex_);
        c.chunkStartTime = bufferStartTime_ + double(start) / sampleRate_;
        if (full) {
            // Only the overlap survives, so the next chunk needs skipSize_ new samples however
            // much was waiting. With 20000 held, a chunk of 16000 and a skip of 8000, the chunk
            // starts at index 4000 and 12000 samples are dropped.
            const long keep = chunkSize_ - skipSize_;
            const long drop = writeIndex_ - keep;
            std::memmove(buffer_.data(), buffer_.data() + drop, std::size_t(keep) * sizeof(float));
            writeIndex_ = keep;
            bufferStartTime_ += double(drop) / sampleRate_;
        }
    }
    if (!full) temporaryChunkSize_ = std::min(chunkSize_, temporaryChunkSize_ + skipSize_);
    return c;
}

// The lock is taken afresh for each chunk, and the local shared_ptr keeps the callback alive if
// another thread, or the callback itself, unbinds it during the call. A chunk is already out of
// the buffer when its callback runs, so one whose callback throws is not delivered again.
void AudioStream::deliver() {
    for (;;) {
        std::shared_ptr<const Callback> callback;
        std::optional<Chunk> chunk;
        {
            std::lock_guard lock(mutex_);
            if (!callback_) return;
            chunk = takeChunkLocked();
            if (!chunk) return;
            callback = callback_;
        }
        (*callback)(std::move(chunk->chunk), chunk->chunkStartTime);
    }
}

void AudioStream::write(std::span<const float> samples, std::optional<double> atTime) {
    // An empty write returns before atTime is looked at, so it cannot insert silence or rewind the
    // buffer.
    if (samples.empty()) return;
    {
        std::lock_guard lock(mutex_);
        storeLocked(samples, atTime);
    }
    deliver();
}

void AudioStream::write(const platform::media::PCMBuffer& buffer, std::optional<double> atTime) {
    // Conversion runs before the stream's mutex is taken, so readers are not held up by it.
    auto samples = converter_.resampleBuffer(buffer);
    write(std::span<const float>(samples), atTime);
}

void AudioStream::write(const platform::media::SampleBuffer& buffer, std::optional<double> atTime) {
    auto samples = converter_.resampleSampleBuffer(buffer);
    write(std::span<const float>(samples), atTime);
}

std::optional<AudioStream::Chunk> AudioStream::readChunkIfAvailable() {
    std::lock_guard lock(mutex_);
    return takeChunkLocked();
}

}  // namespace vocalith
