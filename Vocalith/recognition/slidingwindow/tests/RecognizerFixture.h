#pragma once
// The sliding-window recognizer over tone-coded stand-ins: tone k speaks token k ("w<k>"), the
// front end's log records each window's length, and a capture thread feeds 20 ms buffers.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrManager.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Wait.h"

namespace vocalith::testing {

inline constexpr std::int64_t bufferSamples = 320;  // 20 ms at 16 kHz

inline std::shared_ptr<platform::media::PCMBuffer> monoBuffer(std::span<const float> samples) {
    auto b = std::make_shared<platform::media::PCMBuffer>(platform::media::AudioFormat::standard(16000, 1),
                                                          static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), b->floatChannelData(0));
    b->setFrameLength(static_cast<std::uint32_t>(samples.size()));
    return b;
}

// Speech in every stretch of the stream: tones cycling through the tokens, 10 frames each with
// 2 frames of silence between them.
inline tonecoded::Recording speech(std::int64_t frames, std::int64_t firstToken = 1) {
    std::vector<tonecoded::Segment> segments;
    std::int64_t token = firstToken;
    for (std::int64_t f = 0; f < frames;) {
        const auto n = std::min<std::int64_t>(10, frames - f);
        segments.push_back({token, n});
        f += n;
        token = token % 24 + 1;
        if (f < frames) {
            const auto gap = std::min<std::int64_t>(2, frames - f);
            segments.push_back({0, gap});
            f += gap;
        }
    }
    return tonecoded::synthesize(segments);
}

// The updates published so far.
inline std::vector<SlidingWindowTranscriptionUpdate> drain(SlidingWindowAsrManager::UpdateStream& s) {
    std::vector<SlidingWindowTranscriptionUpdate> out;
    while (auto u = s.tryPop()) out.push_back(*u);
    return out;
}

// Samples of a recording, cut to `count`.
inline std::vector<float> first(const tonecoded::Recording& r, std::int64_t count) {
    return {r.samples.begin(), r.samples.begin() + count};
}

class Recognizer : public ::testing::Test {
protected:
    explicit Recognizer(const AsrVocabulary& pieces = tonecoded::vocabulary()) : models(AsrModelVersion::v3, pieces) {}

    std::unique_ptr<SlidingWindowAsrManager> make(const SlidingWindowAsrConfig& config =
                                                      SlidingWindowAsrConfig::defaultConfig()) {
        auto m = std::make_unique<SlidingWindowAsrManager>(config);
        m->loadModels(models.models);
        return m;
    }
    std::unique_ptr<SlidingWindowAsrManager> started(const SlidingWindowAsrConfig& config =
                                                         SlidingWindowAsrConfig::defaultConfig()) {
        auto m = make(config);
        m->startStreaming(AudioSource::microphone);
        return m;
    }

    // Feeds `samples` in 20 ms buffers from a thread of its own and waits until the recognizer
    // has handled every one (its windows included).
    void feed(SlidingWindowAsrManager& m, std::span<const float> samples) {
        const auto before = m.handledBufferCount();
        std::int64_t count = 0;
        std::thread capture([&] {
            for (std::size_t at = 0; at < samples.size(); at += bufferSamples) {
                m.streamAudio(monoBuffer(samples.subspan(at, std::min<std::size_t>(bufferSamples, samples.size() - at))));
                ++count;
            }
        });
        capture.join();
        ASSERT_TRUE(testsupport::waitUntil([&] { return m.handledBufferCount() == before + count; }));
    }

    // "audio_length" of every preprocessor call so far: one per decoded window.
    std::vector<std::int64_t> windowLengths() {
        std::lock_guard lock(models.frontEnd->mutex);
        std::vector<std::int64_t> out;
        for (const auto& [valid, n] : models.frontEnd->calls) out.push_back(valid);
        return out;
    }

    std::vector<std::string> logLines(platform::log::Type type, const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            if (e.category == "SlidingWindowASR" && e.type == type && e.message.find(part) != std::string::npos)
                out.push_back(e.message);
        return out;
    }

    tonecoded::Models models;
    platform::log::ScopedCapture log;
};

// Windows whose starts fall on encoder frames (1280 samples): the tone-coded front end reads whole
// frames, so every window sees each tone as the stream holds it. Chunk 128 frames, left context
// 24 frames, right context 25 frames.
inline SlidingWindowAsrConfig frameAligned() { return SlidingWindowAsrConfig(10.24, 1.0, 1.92, 2.0, 10.0, 0.85); }

// The recognizer's first window (no tokens before it) is padded to whole encoder frames.
inline std::int64_t paddedToFrames(std::int64_t samples) { return (samples + 1279) / 1280 * 1280; }

}  // namespace vocalith::testing
