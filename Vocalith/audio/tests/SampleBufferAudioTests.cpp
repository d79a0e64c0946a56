/*
 * Feeds synthesized float buffers through AudioConverter and AudioStream and checks the copied
 * PCM, the length and level of resampled mono, the error case of malformed buffers, and the start
 * times of stream chunks. The signal tests take their input from one sine generator, while the
 * failure test builds its buffers by hand so that one property at a time is wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioStream.h"
#include "platform/media/SampleBuffer.h"

using namespace vocalith;
using namespace platform::media;

namespace {

// `frames` frames of interleaved float, channel c holding c + 1 times a 440 Hz sine.
SampleBuffer captured(double rate, int channels, std::uint32_t frames) {
    // The cast comes first so that the whole product is computed in size_t; 480 stereo frames give
    // 480 * 2 * 4 = 3840 bytes.
    std::vector<std::byte> data(std::size_t(frames) * channels * sizeof(float));
    auto* s = reinterpret_cast<float*>(data.data());
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = 0.1f * float(c + 1) * float(std::sin(2 * M_PI * 440 * i / rate));
    return SampleBuffer::audio(AudioFormat{rate, channels, CommonFormat::pcmFloat32, true}, MediaTime::make(0, 1), frames,
                               std::move(data));
}

// Runs `f` and turns the thrown AudioConverterError into its case, so that EXPECT_EQ can compare
// it. An exception of another type is not caught here and ends the test as a failure.
template <class F>
AudioConverterError::Case caseOf(F&& f) {
    try {
        f();
    } catch (const AudioConverterError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no AudioConverterError";
    // Only satisfies the return type: the failure is already recorded, even if a caller expected
    // this very case.
    return AudioConverterError::Case::conversionFailed;
}

}  // namespace

TEST(SampleBufferAudioTest, ExtractsACopyInTheBuffersOwnFormat) {
    AudioConverter converter;
    auto buffer = captured(48000, 2, 480);
    auto pcm = converter.extractAVAudioPCMBuffer(buffer);
    EXPECT_EQ(pcm.format(), (AudioFormat{48000, 2, CommonFormat::pcmFloat32, true}));
    ASSERT_EQ(pcm.frameLength(), 480u);
    EXPECT_EQ(std::memcmp(pcm.data(), buffer.data(), buffer.dataSize()), 0);
}

TEST(SampleBufferAudioTest, ResamplesToMonoAtTheTargetRate) {
    AudioConverter converter;
    auto mono = converter.resampleSampleBuffer(captured(48000, 2, 48000));
    EXPECT_NEAR(double(mono.size()), 16000, 2);
    // The channels are averaged: 0.15 of the sine's amplitude.
    float peak = 0;
    // An eighth of a second (2000 samples at 16 kHz) is left out at both ends, so that edge
    // effects of the resampling don't enter the peak.
    for (std::size_t i = 2000; i < 14000; ++i) peak = std::max(peak, std::fabs(mono[i]));
    EXPECT_NEAR(peak, 0.15f, 0.01f);
}

TEST(SampleBufferAudioTest, DamagedBuffersFailWithTheirCase) {
    AudioConverter converter;
    EXPECT_EQ(caseOf([&] { converter.resampleSampleBuffer(SampleBuffer::audio(std::nullopt, MediaTime::zero(), 10, {})); }),
              AudioConverterError::Case::sampleBufferFormatMissing);
    EXPECT_EQ(caseOf([&] {
                  // 80 bytes are right for 10 stereo float frames, which leaves the zero sample
                  // rate as the reason to fail.
                  converter.resampleSampleBuffer(SampleBuffer::audio(AudioFormat{0, 2, CommonFormat::pcmFloat32, true},
                                                                     MediaTime::zero(), 10, std::vector<std::byte>(80)));
              }),
              AudioConverterError::Case::failedToCreateSourceFormat);
    // Fewer bytes than the frames it claims.
    EXPECT_EQ(caseOf([&] {
                  // 100 stereo float frames would take 800 bytes; the buffer has 16.
                  converter.extractAVAudioPCMBuffer(SampleBuffer::audio(AudioFormat{48000, 2, CommonFormat::pcmFloat32, true},
                                                                        MediaTime::zero(), 100, std::vector<std::byte>(16)));
              }),
              AudioConverterError::Case::sampleBufferCopyFailed);
    auto video = SampleBuffer::video({2, 2, PixelFormat::bgra}, MediaTime::zero(), std::vector<std::byte>(16));
    EXPECT_EQ(caseOf([&] { converter.resampleSampleBuffer(video); }), AudioConverterError::Case::sampleBufferFormatMissing);
}

TEST(SampleBufferAudioTest, StreamTakesCapturedBuffers) {
    AudioStream stream(1.0, std::nullopt, 0, AudioStreamChunkingStrategy::useFixedSkip,
                       AudioStreamStartupStrategy::waitForFullChunk, 16000);
    std::vector<double> starts;
    stream.bind([&](std::vector<float> samples, double start) {
        EXPECT_EQ(samples.size(), 16000u);
        starts.push_back(start);
    });
    // 21 writes of 0.1 s make 2.1 s: two full one-second chunks and a remainder too short for a
    // third.
    for (int i = 0; i < 21; ++i) stream.write(captured(48000, 2, 4800));
    EXPECT_EQ(starts, (std::vector<double>{0.0, 1.0}));
}
