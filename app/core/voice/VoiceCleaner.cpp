/*
 * Samples go from the capture callback through Sink::receive, which isolates and perhaps gates
 * them, into the ring, and the playback callback pulls them out at its own pace. start builds the
 * parts in locals and stores them only once both streams exist. stop drops the streams before the
 * sink that the capture writes to.
 */
#include "app/core/voice/VoiceCleaner.h"

#include <algorithm>
#include <cstring>

#include "app/core/voice/NearVoiceGate.h"
#include "platform/voice/VoiceIsolation.h"

namespace ostrel {

namespace audio = platform::audio;
using platform::voice::VoiceIsolation;

namespace {
constexpr audio::CaptureFormat monoFormat{48000, 1};
}

// What the capture side owns: isolation works on whole 10 ms blocks, so samples wait in the
// scratch buffer until a block is complete. Everything is allocated here, before audio flows.
struct VoiceCleaner::Sink {
    Sink(bool highQuality, bool gates, AudioRing& ring) : isolation(highQuality), ring(ring) {
        if (gates) gate.emplace(48000);
        scratch.resize(scratchSize + VoiceIsolation::blockSize);
    }

    // With blocks of 480 samples, a first call of 512 frames passes on 480 and keeps 32; a second
    // makes 544, passes on 480 and keeps 64. Less than one block is ever left over, which is why
    // scratchSize plus one block holds even the largest call.
    void receive(const float* samples, std::size_t frames) {
        frames = std::min(frames, scratchSize);
        std::memcpy(scratch.data() + pending, samples, frames * sizeof(float));
        pending += frames;
        const std::size_t whole = pending - pending % VoiceIsolation::blockSize;
        if (whole == 0) return;
        for (std::size_t at = 0; at < whole; at += VoiceIsolation::blockSize) isolation.process(scratch.data() + at);
        if (gate) gate->process(scratch.data(), std::int64_t(whole));
        ring.write(scratch.data(), std::int64_t(whole));
        pending -= whole;
        std::memmove(scratch.data(), scratch.data() + whole, pending * sizeof(float));
    }

    VoiceIsolation isolation;
    std::optional<NearVoiceGate> gate;
    std::vector<float> scratch;
    std::size_t pending = 0;
    AudioRing& ring;
};

VoiceCleaner::VoiceCleaner(audio::SoundServer& server) : server_(server) {}

VoiceCleaner::~VoiceCleaner() { stop(); }

void VoiceCleaner::start(const std::string& input, const std::string& output, bool highQualityIsolation,
                         bool gatesFarVoices) {
    // The old streams must end before the ring is reset, because their callbacks use it from other
    // threads.
    stop();
    buffer_.reset();
    if (!server_.hasDevice(input))
        throw platform::Error(std::string(audio::soundServerErrorDomain), 6, "no input device \"" + input + "\"");
    auto sink = std::make_unique<Sink>(highQualityIsolation, gatesFarVoices, buffer_);
    gatesFarVoices_ = gatesFarVoices;
    if (!server_.hasDevice(output))
        throw platform::Error(std::string(audio::soundServerErrorDomain), 6, "no output device \"" + output + "\"");
    // Each start makes a new flag that its callbacks share, so a late failure of an earlier run
    // cannot mark this one as failed.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    auto onFailure = [failed](const platform::Error&) { failed->store(true); };
    // The capture callback keeps this raw pointer. Moving the unique_ptr later leaves the Sink at
    // its address, and on a throw capture, declared after sink, is destroyed first.
    Sink* s = sink.get();
    auto capture = server_.captureInput(
        input, monoFormat,
        [s](platform::media::SampleBuffer b) {
            s->receive(reinterpret_cast<const float*>(b.data()), b.numSamples());
        },
        onFailure);
    AudioRing* ring = &buffer_;
    auto playback = server_.playOutput(
        output, monoFormat, [ring](float* samples, std::size_t frames) { ring->read(samples, std::int64_t(frames)); },
        onFailure);  // a throw here drops the capture, which stops it
    sink_ = std::move(sink);
    capture_ = std::move(capture);
    playback_ = std::move(playback);
    failed_ = std::move(failed);
}

void VoiceCleaner::stop() {
    capture_.reset();
    playback_.reset();
    sink_.reset();
}

// False before the first start, as there are no streams. After a failure it stays false until
// another start brings a new flag.
bool VoiceCleaner::isRunning() const { return capture_ && playback_ && !failed_->load(); }

}  // namespace ostrel
