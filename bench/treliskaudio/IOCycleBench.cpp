// Cost of the real-time path: a Feed write and a Microphone read of one cycle each, and the
// zero time stamp the server asks for every cycle.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugin/TreliskAudio/TreliskAudio.h"

namespace {

// Loads the plug-in, asks its factory for the driver interface and starts IO on both devices as
// client 1, the client the benchmarks also pass. A failed load, lookup or creation ends the
// process. The library is never closed, because the returned driver points into it.
AudioServerPlugInDriverRef loadDriver() {
    void* library = dlopen(TRELISK_AUDIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto factory =
        library ? reinterpret_cast<AudioServerPlugInFactory>(dlsym(library, "TreliskAudio_Create")) : nullptr;
    const CFUUIDBytes type = kAudioServerPlugInTypeUUIDBytes;
    AudioServerPlugInDriverRef driver = factory ? factory(nullptr, &type) : nullptr;
    if (driver == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", TRELISK_AUDIO_LIBRARY);
        std::exit(1);
    }
    (*driver)->Initialize(driver, nullptr);
    (*driver)->StartIO(driver, kTreliskMicrophoneDevice, 1);
    (*driver)->StartIO(driver, kTreliskFeedDevice, 1);
    return driver;
}

// Set up during static initialisation, before main, so loading and starting IO stay out of the
// measured times.
const AudioServerPlugInDriverRef driver = loadDriver();

void BM_LoopbackCycle(benchmark::State& state) {
    const auto frames = UInt32(state.range(0));
    std::vector<Float32> out(frames, 0.5f), in(frames);
    AudioServerPlugInIOCycleInfo cycle{};
    Float64 t = 0;
    for (auto _ : state) {
        // Write and read carry the same sample time, so the read asks for the position just
        // written. Time then advances by one buffer, as in 0, 512, 1024 for 512 frames, and no
        // cycle repeats a position.
        cycle.mOutputTime.mSampleTime = t;
        cycle.mInputTime.mSampleTime = t;
        (*driver)->DoIOOperation(driver, kTreliskFeedDevice, kTreliskFeedStream, 1,
                                 kAudioServerPlugInIOOperationWriteMix, frames, &cycle, out.data(), nullptr);
        (*driver)->DoIOOperation(driver, kTreliskMicrophoneDevice, kTreliskMicrophoneStream, 1,
                                 kAudioServerPlugInIOOperationReadInput, frames, &cycle, in.data(), nullptr);
        benchmark::DoNotOptimize(in.data());
        t += frames;
    }
    // A frame counts once per cycle, although it is both written and read.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_LoopbackCycle)->Arg(128)->Arg(512)->Arg(4096);

void BM_ZeroTimeStamp(benchmark::State& state) {
    Float64 sampleTime;
    UInt64 hostTime, seed;
    for (auto _ : state) {
        (*driver)->GetZeroTimeStamp(driver, kTreliskMicrophoneDevice, 1, &sampleTime, &hostTime, &seed);
        benchmark::DoNotOptimize(sampleTime);
    }
}
BENCHMARK(BM_ZeroTimeStamp);

}  // namespace
