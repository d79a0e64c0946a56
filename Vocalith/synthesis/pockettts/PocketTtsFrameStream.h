#pragma once
// The frame stream of every PocketTTS synthesis and session: an unbounded channel of frames that the
// producer never waits on. The stream runs its termination handler once, on the thread that ends
// it: when the last reader handle goes or calls cancel(), or when the producer finishes it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vocalith {

namespace PocketTtsSynthesizer {

struct AudioFrame {
    std::vector<float> samples;  // 1920 samples at 24 kHz
    std::int64_t frameIndex = 0;  // step within the chunk
    std::int64_t chunkIndex = 0;
    std::int64_t chunkCount = 0;
    std::optional<std::int64_t> utteranceIndex;  // sessions only
    bool operator==(const AudioFrame&) const = default;
};

}  // namespace PocketTtsSynthesizer

class PocketTtsFrameStream {
public:
    struct Shared;

    // The producer end.
    class Continuation {
    public:
        Continuation() = default;
        // False when the stream has ended.
        bool yield(PocketTtsSynthesizer::AudioFrame frame) const;
        // Ends the stream, normally or with an error; later calls do nothing.
        void finish(std::exception_ptr error = nullptr) const;
        // Runs `handler` once when the stream terminates (at once when it already has).
        void setOnTermination(std::function<void()> handler) const;
        bool isTerminated() const;

    private:
        friend class PocketTtsFrameStream;
        explicit Continuation(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<PocketTtsFrameStream, Continuation> make();

    // Copies share one reader: the stream is given up when the last copy goes.
    PocketTtsFrameStream() = default;

    // The next frame; nullopt once the stream has ended normally; the producer's error after the
    // last frame. A stop of `token` while waiting throws CancellationError and ends the stream.
    std::optional<PocketTtsSynthesizer::AudioFrame> next(std::stop_token token = {}) const;
    // Gives the stream up: the producer is told through the termination handler.
    void cancel() const;
    // Frames produced and not yet read.
    std::size_t buffered() const;
    explicit operator bool() const noexcept { return static_cast<bool>(reader_); }

private:
    struct Reader;
    std::shared_ptr<Reader> reader_;
};

}  // namespace vocalith
