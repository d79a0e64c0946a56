#pragma once
// A capture source with chosen presentation times and frame states, standing in for the sound
// server and the screen: tones with bursts at chosen times, solid-colour frames.

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/core/recording/Recorder.h"
#include "platform/core/Error.h"
#include "platform/media/SampleBuffer.h"

namespace ostrel::testing {

using platform::media::AudioFormat;
using platform::media::CommonFormat;
using platform::media::FrameStatus;
namespace HostClock = platform::media::HostClock;
using platform::media::MediaTime;
using platform::media::PixelFormat;
using platform::media::SampleBuffer;

inline MediaTime secondsAfter(MediaTime t, double seconds) { return t + MediaTime::seconds(seconds, 48000); }

// Interleaved float audio of `frames` frames beginning `first` frames into a signal that is
// silent except for 1 kHz bursts of 0.1 s at the given times (seconds of the signal).
inline SampleBuffer tone(MediaTime pts, std::int64_t first, int frames, int channels, int rate,
                         const std::vector<double>& bursts) {
    std::vector<std::byte> data(std::size_t(frames) * channels * sizeof(float));
    auto* s = reinterpret_cast<float*>(data.data());
    for (int i = 0; i < frames; ++i) {
        const double t = double(first + i) / rate;
        bool loud = false;
        for (double b : bursts) loud = loud || (t >= b && t < b + 0.1);
        const float v = loud ? 0.5f * float(std::sin(2 * M_PI * 1000 * t)) : 0.0f;
        for (int c = 0; c < channels; ++c) s[std::size_t(i) * channels + c] = v;
    }
    return SampleBuffer::audio(AudioFormat{double(rate), channels, CommonFormat::pcmFloat32, true}, pts,
                               std::uint32_t(frames), std::move(data));
}

inline SampleBuffer frame(MediaTime pts, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::optional<FrameStatus> status = FrameStatus::complete) {
    std::vector<std::byte> data(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        data[i] = std::byte(b);
        data[i + 1] = std::byte(g);
        data[i + 2] = std::byte(r);
        data[i + 3] = std::byte(255);
    }
    return SampleBuffer::video({w, h, PixelFormat::bgra}, pts, std::move(data), status);
}

class SyntheticStream : public CaptureStream {
public:
    explicit SyntheticStream(Recorder& recorder) : recorder_(recorder) {}

    bool failStart = false;
    bool failStop = false;
    bool started = false;
    bool stopped = false;
    // When set, buffers are delivered no earlier than their presentation time (a live source).
    bool paced = false;

    void startCapture() override {
        if (failStart) throw platform::Error("Capture", 1, "The capture could not start.");
        started = true;
    }
    void stopCapture() override {
        stopped = true;
        if (failStop) throw platform::Error("Capture", 2, "The capture could not stop.");
    }

    // `seconds` of audio from host time `begin`, in buffers of 10 ms, bursts at signal times.
    void audio(StreamOutputType type, MediaTime begin, double seconds, const std::vector<double>& bursts = {},
               int channels = 2, int rate = 48000, const std::vector<double>& lost = {}) {
        const int piece = rate / 100;
        const auto total = std::int64_t(seconds * rate);
        for (std::int64_t first = 0; first < total; first += piece) {
            const double t = double(first) / rate;
            bool skip = false;
            for (double l : lost) skip = skip || (t >= l && t < l + 0.1);
            const MediaTime pts = begin + MediaTime::make(first, rate);
            wait(pts);
            if (!skip) recorder_.deliver(this, tone(pts, first, piece, channels, rate, bursts), type);
        }
    }

    void video(MediaTime pts, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::optional<FrameStatus> status = FrameStatus::complete) {
        wait(pts);
        recorder_.deliver(this, frame(pts, w, h, r, g, b, status), StreamOutputType::screen);
    }

private:
    void wait(MediaTime pts) const {
        if (!paced) return;
        const double ahead = (pts - HostClock::now()).toSeconds();
        if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    Recorder& recorder_;
};

// The wall-clock date at which the host clock reads `t`.
inline std::chrono::system_clock::time_point dateOf(MediaTime t) {
    const double ago = (HostClock::now() - t).toSeconds();
    return std::chrono::system_clock::now() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(ago));
}

}  // namespace ostrel::testing
