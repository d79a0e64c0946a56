// Timings of the audio foundation's hot paths, per second of audio processed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/audio/AudioStream.h"
#include "platform/media/AudioFormat.h"

namespace {

// Builds a 220 Hz tone of amplitude 0.3 with noise within about ±0.005. The seed is fixed, so
// equal arguments give the same samples on every run.
std::vector<float> signal(std::size_t n, double rate) {
    std::vector<float> v(n);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the quotient lies in [0, 1).
        v[i] = 0.3f * float(std::sin(2 * M_PI * 220 * double(i) / rate)) + 0.01f * (float(seed >> 8) / float(1 << 24) - 0.5f);
    }
    return v;
}

void BM_LogMelFlat(benchmark::State& state) {
    auto audio = signal(16000 * 10, 16000);
    // Built outside the loop, so its construction is not timed.
    vocalith::AudioMelSpectrogram mel;
    for (auto _ : state) benchmark::DoNotOptimize(mel.computeFlat(audio).mel.data());
    // Each iteration handles 10 s of audio: at 20 ms per iteration the counter reads 500.
    state.counters["audio_s/s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogMelFlat)->Unit(benchmark::kMillisecond);

void BM_ResampleStereo48kTo16k(benchmark::State& state) {
    const std::uint32_t frames = 48000 * 10;
    platform::media::PCMBuffer buffer(platform::media::AudioFormat::standard(48000, 2), frames);
    buffer.setFrameLength(frames);
    auto s = signal(frames, 48000);
    // Each channel is filled as its own contiguous run of samples, not interleaved.
    std::copy(s.begin(), s.end(), buffer.floatChannelData(0));
    std::copy(s.begin(), s.end(), buffer.floatChannelData(1));
    vocalith::AudioConverter converter;
    for (auto _ : state) benchmark::DoNotOptimize(converter.resampleBuffer(buffer).data());
    state.counters["audio_s/s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleStereo48kTo16k)->Unit(benchmark::kMillisecond);

void BM_AudioStreamOverlappingChunks(benchmark::State& state) {
    auto audio = signal(16000 * 10, 16000);
    for (auto _ : state) {
        // A new stream per iteration keeps buffered samples from carrying over; its construction
        // and binding are timed too.
        vocalith::AudioStream stream(1.0, 0.25);
        std::size_t got = 0;
        stream.bind([&](std::vector<float> s, double) { got += s.size(); });
        // 160000 samples make exactly 500 writes of 320 (20 ms each). The length must stay a
        // multiple of 320, or the last subspan would run past the end.
        for (std::size_t at = 0; at < audio.size(); at += 320)
            stream.write(std::span<const float>(audio).subspan(at, 320));
        benchmark::DoNotOptimize(got);
    }
    // Counts input audio, so overlap between chunks does not inflate the rate.
    state.counters["audio_s/s"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioStreamOverlappingChunks)->Unit(benchmark::kMillisecond);

}  // namespace
