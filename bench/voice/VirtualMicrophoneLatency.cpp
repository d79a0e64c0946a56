// Latency of the virtual microphone against the sound server's loopback module, on one private
// PulseAudio daemon. A player writes a click every 200 ms in 5 ms chunks; a recorder reads 5 ms
// chunks; the latency of a click is the time from the return of the write that held it to the
// return of the read that held it. Both paths share the player's and the recorder's buffering, so
// their difference is what the path itself adds:
//   ours:     player -> "Ostrel Feed" -> host (plug-in IO) -> "Ostrel Microphone" -> recorder
//   loopback: player -> null sink -> module-loopback -> null sink -> its monitor -> recorder
//   direct:   player -> null sink -> its monitor -> recorder (no path at all, for reference)
//   live:     player -> "voice" sink -> fake microphone "headset" -> VoiceCleaner (isolation, ring)
//             -> "Ostrel Feed" -> host -> "Ostrel Microphone" -> recorder, against
//   mic:      player -> "voice" sink -> "headset" -> recorder (the microphone alone)
// Prints p50 and p99 of each path and of our paths' differences at those percentiles. The clicks
// are 20 ms tone bursts, each of another pitch, which the noise suppressor keeps.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/voice/VoiceCleaner.h"
#include "platform/audio/SoundServer.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kChunk = 240;         // 5 ms
constexpr int kClickEvery = 9600;   // 200 ms

pa_simple* open(pa_stream_direction_t direction, const std::string& device) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = kChunk * 4 * sizeof(float);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = kChunk * sizeof(float);
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "ostrel-bench", direction, device.c_str(), "latency", &spec, nullptr, &attr,
                                 &error);
    if (!s) {
        std::fprintf(stderr, "cannot open %s: %s\n", device.c_str(), pa_strerror(error));
        std::exit(1);
    }
    return s;
}

// Milliseconds from each click's write to its arrival, in order; clicks that never arrive are left out.
std::vector<double> measure(const std::string& sink, const std::string& source, int clicks) {
    std::vector<Clock::time_point> sent, heard;
    std::mutex mutex;
    std::atomic<bool> done{false};
    pa_simple* recorder = open(PA_STREAM_RECORD, source);
    std::thread listen([&] {
        std::vector<float> chunk(kChunk);
        long quietFor = kRate;
        while (!done) {
            if (pa_simple_read(recorder, chunk.data(), chunk.size() * sizeof(float), nullptr) < 0) break;
            const auto now = Clock::now();
            bool loud = std::any_of(chunk.begin(), chunk.end(), [](float s) { return std::fabs(s) > 0.1f; });
            if (loud && quietFor > kRate / 20) {
                std::lock_guard guard(mutex);
                heard.push_back(now);
            }
            quietFor = loud ? 0 : quietFor + kChunk;
        }
    });
    pa_simple* player = open(PA_STREAM_PLAYBACK, sink);
    std::vector<float> chunk(kChunk);
    // Half a second of silence lets both streams settle first.
    const long total = long(kRate) / 2 + long(clicks) * kClickEvery;
    for (long at = 0; at < total; at += kChunk) {
        const long position = at - kRate / 2;
        const bool burst = position >= 0 && position % kClickEvery < 4 * kChunk;
        // Each burst has a pitch of its own, so the noise suppressor never learns it as noise.
        const double pitch = 300 + double((position / kClickEvery) * 137 % 1500);
        for (int i = 0; i < kChunk; ++i)
            chunk[std::size_t(i)] = burst ? 0.8f * float(std::sin(2 * M_PI * pitch * double(at + i) / kRate)) : 0.0f;
        pa_simple_write(player, chunk.data(), chunk.size() * sizeof(float), nullptr);
        if (burst && position % kClickEvery == 0) sent.push_back(Clock::now());
    }
    pa_simple_drain(player, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
    listen.join();
    pa_simple_free(player);
    pa_simple_free(recorder);

    std::vector<double> latencies;
    std::lock_guard guard(mutex);
    // Each click is matched with the first arrival after it and before the next click.
    std::size_t h = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        while (h < heard.size() && heard[h] < sent[i]) ++h;
        if (h == heard.size()) break;
        if (i + 1 < sent.size() && heard[h] >= sent[i + 1]) continue;
        latencies.push_back(std::chrono::duration<double, std::milli>(heard[h] - sent[i]).count());
        ++h;
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return NAN;
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5))];
}

void pactl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testsupport::runProcess(argv);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "pactl failed: %s\n", r.output.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 100;
    auto& daemon = platform::audio::testing::PrivateSoundServer::shared();
    if (!daemon.ok()) {
        std::fprintf(stderr, "%s\n", daemon.error().c_str());
        return 1;
    }
    testsupport::ChildProcess host({TRELISK_AUDIO_HOST, "--bundle", TRELISK_AUDIO_BUNDLE});
    if (host.readLine().value_or("") != "ready") {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }
    pactl({"load-module", "module-null-sink", "sink_name=loop_in", "format=float32le", "rate=48000", "channels=1"});
    pactl({"load-module", "module-null-sink", "sink_name=loop_out", "format=float32le", "rate=48000", "channels=1"});
    pactl({"load-module", "module-loopback", "source=loop_in.monitor", "sink=loop_out", "latency_msec=1"});

    const auto ours = measure("TreliskFeed_UID", "TreliskMicrophone_UID", clicks);
    const auto loop = measure("loop_in", "loop_out.monitor", clicks);
    const auto direct = measure("loop_out", "loop_out.monitor", clicks);
    const auto mic = measure("voice", "headset", clicks);
    auto server = platform::audio::makePulseSoundServer();
    ostrel::VoiceCleaner cleaner(*server);
    cleaner.start("headset", "TreliskFeed_UID", false, false);
    const auto live = measure("voice", "TreliskMicrophone_UID", clicks);
    cleaner.stop();
    std::printf("%-22s %8s %8s %8s\n", "path", "clicks", "p50_ms", "p99_ms");
    std::printf("%-22s %8zu %8.1f %8.1f\n", "virtual microphone", ours.size(), percentile(ours, 0.5),
                percentile(ours, 0.99));
    std::printf("%-22s %8zu %8.1f %8.1f\n", "loopback module", loop.size(), percentile(loop, 0.5),
                percentile(loop, 0.99));
    std::printf("%-22s %8zu %8.1f %8.1f\n", "direct", direct.size(), percentile(direct, 0.5),
                percentile(direct, 0.99));
    std::printf("%-22s %8zu %8.1f %8.1f\n", "live cleaned mic", live.size(), percentile(live, 0.5),
                percentile(live, 0.99));
    std::printf("%-22s %8zu %8.1f %8.1f\n", "mic alone", mic.size(), percentile(mic, 0.5), percentile(mic, 0.99));
    std::printf("%-22s %8s %8.1f %8.1f\n", "live minus mic alone", "", percentile(live, 0.5) - percentile(mic, 0.5),
                percentile(live, 0.99) - percentile(mic, 0.99));
    std::printf("%-22s %8s %8.1f %8.1f\n", "ours minus loopback", "", percentile(ours, 0.5) - percentile(loop, 0.5),
                percentile(ours, 0.99) - percentile(loop, 0.99));
    std::printf("%-22s %8s %8.1f %8.1f\n", "ours minus direct", "", percentile(ours, 0.5) - percentile(direct, 0.5),
                percentile(ours, 0.99) - percentile(direct, 0.99));
    host.stop();
    return 0;
}
