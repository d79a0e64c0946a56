/*
 * Joins a producer to its readers through a channel and a termination flag that both ends share.
 * The continuation holds that shared state but not the Reader, so dropping the last stream copy
 * ends the stream even while the producer still runs. Either end closes the channel first and
 * terminates second, and whichever comes first takes the handler.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"

#include <mutex>

#include "platform/concurrency/Channel.h"
#include "platform/core/Error.h"

namespace vocalith {

using PocketTtsSynthesizer::AudioFrame;

// The mutex guards terminated and handler; the channel is used without it.
struct PocketTtsFrameStream::Shared {
    platform::Channel<AudioFrame> channel;
    std::mutex mutex;
    bool terminated = false;
    std::function<void()> handler;

    // Runs the handler outside the lock, once.
    void terminate() {
        // Moved out under the lock and run after it, because a handler that calls isTerminated
        // would otherwise lock the same mutex twice.
        std::function<void()> run;
        {
            std::lock_guard lock(mutex);
            if (terminated) return;
            terminated = true;
            run = std::move(handler);
            handler = nullptr;
        }
        if (run) run();
    }
};

struct PocketTtsFrameStream::Reader {
    explicit Reader(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    std::shared_ptr<Shared> shared;
    ~Reader() {
        shared->channel.close();
        shared->terminate();
    }
};

std::pair<PocketTtsFrameStream, PocketTtsFrameStream::Continuation> PocketTtsFrameStream::make() {
    auto shared = std::make_shared<Shared>();
    PocketTtsFrameStream stream;
    stream.reader_ = std::make_shared<Reader>(shared);
    return {std::move(stream), Continuation(std::move(shared))};
}

bool PocketTtsFrameStream::Continuation::yield(AudioFrame frame) const {
    return shared_ && shared_->channel.push(std::move(frame));
}

void PocketTtsFrameStream::Continuation::finish(std::exception_ptr error) const {
    if (!shared_) return;
    shared_->channel.close(std::move(error));
    shared_->terminate();
}

void PocketTtsFrameStream::Continuation::setOnTermination(std::function<void()> handler) const {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->terminated) {
            shared_->handler = std::move(handler);
            return;
        }
    }
    // Reached only when the stream has already ended, so the handler runs on the caller's thread,
    // again outside the lock.
    if (handler) handler();
}

bool PocketTtsFrameStream::Continuation::isTerminated() const {
    if (!shared_) return true;
    std::lock_guard lock(shared_->mutex);
    return shared_->terminated;
}

std::optional<AudioFrame> PocketTtsFrameStream::next(std::stop_token token) const {
    if (!reader_) return std::nullopt;
    try {
        return reader_->shared->channel.pop(token);
    } catch (const platform::CancellationError&) {
        // Ends the stream for all copies before the exception goes on, so the producer hears of it
        // too.
        cancel();
        throw;
    }
}

void PocketTtsFrameStream::cancel() const {
    if (!reader_) return;
    reader_->shared->channel.close();
    reader_->shared->terminate();
}

std::size_t PocketTtsFrameStream::buffered() const { return reader_ ? reader_->shared->channel.size() : 0; }

}  // namespace vocalith
