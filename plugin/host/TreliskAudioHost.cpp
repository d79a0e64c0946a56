// trelisk-audio-host --bundle <TreliskAudio.driver> [--server <address>] [--pid-file <path>]
//
// The sound server's side of the plug-in, in place of an audio server that loads it: loads the
// bundle named by its manifest, gives the sound server a sink for the plug-in's Feed and a source
// for its Microphone (named by the devices' UIDs, described by their names), and drives the
// plug-in's IO on the monotonic clock the plug-in keeps its time in:
//
//   player -> sink (null sink) -> its monitor -> Feed IO at output time T
//   Microphone IO at input time T -> FIFO -> source (pipe source) -> call application
//
// Prints "ready" once both devices exist. SIGTERM or SIGINT remove them and end the host; a lost
// sound server ends it with status 1 (its service manager starts it again).
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plugin/TreliskAudio/TreliskAudio.h"
#include "plugin/host/BundleManifest.h"

// The server's side of the interface; the driver keeps it and never calls it.
struct AudioServerPlugInHostInterface {
    int unused = 0;
};

namespace host = trelisk::host;

namespace {

namespace fs = std::filesystem;

constexpr UInt32 kClient = 1;
constexpr double kRate = 48000.0;
constexpr UInt32 kPeriod = 240;          // frames per IO cycle: 5 ms
constexpr Float64 kMicDelay = 240;       // the Microphone reads this far behind now (5 ms)
// How far the Microphone may fall behind now, waiting for a late Feed or after a stall of ours,
// and how far the Feed may run ahead of it, before it plays a gap or skips (250 ms): a busy
// machine stalls the host or the sound server for tens of milliseconds at a time, and the ring
// and the FIFO hold this much many times over.
constexpr Float64 kMostLate = 12000;
// Frames left unread in the FIFO before new ones are dropped: the source reads it only while
// someone records, and what it left would reach the next client late. Room for what we write at
// once after a stall while the sound server, busy too, has not yet read the last of it.
constexpr int kMostQueued = 2 * int(kMostLate);

std::atomic<bool> gStop{false};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// ---- The plug-in ----

class Driver {
public:
    explicit Driver(const fs::path& bundle) {
        std::ifstream file(bundle / "Contents" / "Info.json");
        if (!file) fail("no manifest in " + bundle.string());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto manifest = host::parseBundleManifest(text);
        const std::string& executable = manifest.executable;
        const std::string& factoryName = manifest.factoryName;
        const auto library = bundle / "Contents" / "Linux" / executable;
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) fail(std::string("cannot load the plug-in: ") + dlerror());
        auto factory = reinterpret_cast<AudioServerPlugInFactory>(dlsym(handle_, factoryName.c_str()));
        if (!factory) fail("the plug-in has no factory " + factoryName);
        const CFUUIDBytes type = kAudioServerPlugInTypeUUIDBytes;
        AudioServerPlugInDriverRef unknown = factory(nullptr, &type);
        if (!unknown || (*unknown)->QueryInterface(unknown, kAudioServerPlugInDriverInterfaceUUIDBytes,
                                                   &driver_) != 0)
            fail("the plug-in made no driver");
        if (api().Initialize(driver_, &server_) != 0) fail("the plug-in did not initialise");
    }
    ~Driver() {
        if (driver_) api().Release(driver_);
        if (handle_) dlclose(handle_);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    const AudioServerPlugInDriverInterface& api() const { return **driver_; }

    std::string string(AudioObjectID object, AudioObjectPropertySelector selector) const {
        AudioObjectPropertyAddress address{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        CFStringRef value = nullptr;
        UInt32 size = 0;
        if (api().GetPropertyData(driver_, object, 0, &address, 0, nullptr, sizeof value, &size, &value) != 0 ||
            size != sizeof value || !value)
            fail("the plug-in does not say the name of its device");
        std::string text = CFStringGetCStringPtr(value, kCFStringEncodingUTF8);
        CFRelease(value);
        return text;
    }

    void startIO() {
        for (AudioObjectID device : {kTreliskFeedDevice, kTreliskMicrophoneDevice})
            if (api().StartIO(driver_, device, kClient) != 0) fail("the plug-in did not start its IO");
        started_ = true;
    }
    void stopIO() {
        if (!started_) return;
        for (AudioObjectID device : {kTreliskFeedDevice, kTreliskMicrophoneDevice}) api().StopIO(driver_, device, kClient);
        started_ = false;
    }

    // The device's sample time now, from its zero time stamp and the monotonic clock.
    Float64 sampleTimeNow() const {
        Float64 sampleTime = 0;
        UInt64 hostTime = 0, seed = 0;
        api().GetZeroTimeStamp(driver_, kTreliskFeedDevice, kClient, &sampleTime, &hostTime, &seed);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto nanos = UInt64(now.tv_sec) * 1'000'000'000u + UInt64(now.tv_nsec);
        const double elapsed = nanos > hostTime ? double(nanos - hostTime) : 0.0;
        return std::floor(sampleTime + elapsed * kRate / 1e9);
    }

    void io(AudioObjectID device, AudioObjectID stream, UInt32 operation, Float64 time, float* samples, UInt32 frames) {
        AudioServerPlugInIOCycleInfo cycle{};
        cycle.mInputTime.mSampleTime = time;
        cycle.mOutputTime.mSampleTime = time;
        api().BeginIOOperation(driver_, device, kClient, operation, frames, &cycle);
        api().DoIOOperation(driver_, device, stream, kClient, operation, frames, &cycle, samples, nullptr);
        api().EndIOOperation(driver_, device, kClient, operation, frames, &cycle);
    }

private:
    void* handle_ = nullptr;
    AudioServerPlugInDriverRef driver_ = nullptr;
    AudioServerPlugInHostInterface server_;
    bool started_ = false;
};

// ---- The sound server ----

// A value between single quotes in a module argument. The module argument parser has no escape
// for a quote inside quotes, so such a value is refused rather than let it change the arguments.
std::string checked(const std::string& value) {
    if (value.find_first_of("'\"\\") != std::string::npos) fail("unusable text in a device argument: " + value);
    return value;
}
std::string quoted(const std::string& value) { return "'" + checked(value) + "'"; }
std::string description(const std::string& name) { return "'device.description=\"" + checked(name) + "\"'"; }

class SoundServer {
public:
    explicit SoundServer(const char* address) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Ostrel audio device");
        pa_context_set_state_callback(context_, [](pa_context*, void* l) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
        }, loop_);
        if (pa_context_connect(context_, address, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0)
            fail("cannot reach the sound server");
        Lock lock(loop_);
        for (;;) {
            auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) fail(std::string("cannot reach the sound server: ") + error());
            pa_threaded_mainloop_wait(loop_);
        }
    }
    ~SoundServer() {
        pa_threaded_mainloop_stop(loop_);
        if (stream_) pa_stream_unref(stream_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }

    bool good() {
        Lock lock(loop_);
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
               (!stream_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)));
    }

    // Modules of an earlier host that ended without removing them (a crash): the names are ours.
    void unloadStale(const std::string& sinkName, const std::string& sourceName) {
        struct Listing {
            std::vector<std::uint32_t> found;
            std::string sink, source;
        } listing{{}, "sink_name=" + quoted(sinkName) + " ", "source_name=" + quoted(sourceName) + " "};
        wait([&](auto done) {
            return pa_context_get_module_info_list(context_, [](pa_context*, const pa_module_info* info, int eol, void* d) {
                auto* w = static_cast<Waiter*>(d);
                auto* l = static_cast<Listing*>(w->data);
                if (eol != 0) return w->finish();
                const std::string argument = std::string(info->argument ? info->argument : "") + " ";
                const std::string name = info->name ? info->name : "";
                if ((name == "module-null-sink" && argument.rfind(l->sink, 0) == 0) ||
                    (name == "module-pipe-source" && argument.rfind(l->source, 0) == 0))
                    l->found.push_back(info->index);
            }, done);
        }, &listing);
        for (auto index : listing.found) unload(index);
    }

    std::uint32_t load(const std::string& module, const std::string& argument) {
        std::uint32_t index = PA_INVALID_INDEX;
        wait([&](auto done) {
            return pa_context_load_module(context_, module.c_str(), argument.c_str(), [](pa_context*, std::uint32_t i, void* d) {
                auto* w = static_cast<Waiter*>(d);
                *static_cast<std::uint32_t*>(w->data) = i;
                w->finish();
            }, done);
        }, &index);
        if (index == PA_INVALID_INDEX) fail("the sound server did not load " + module + ": " + error());
        return index;
    }

    void unload(std::uint32_t index) {
        wait([&](auto done) {
            return pa_context_unload_module(context_, index, [](pa_context*, int, void* d) {
                static_cast<Waiter*>(d)->finish();
            }, done);
        }, nullptr);
    }

    // Records `source` (48 kHz mono float) in small fragments; `onSamples` runs on the loop's thread.
    void record(const std::string& source, std::function<void(const float*, std::size_t)> onSamples) {
        Lock lock(loop_);
        onSamples_ = std::move(onSamples);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(kRate), 1};
        stream_ = pa_stream_new(context_, "Ostrel Feed", &spec, nullptr);
        if (!stream_) fail("cannot record the Feed");
        pa_stream_set_state_callback(stream_, [](pa_stream*, void* l) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
        }, loop_);
        pa_stream_set_read_callback(stream_, [](pa_stream* s, std::size_t, void* self) {
            auto* server = static_cast<SoundServer*>(self);
            while (pa_stream_readable_size(s) > 0) {
                const void* bytes = nullptr;
                std::size_t size = 0;
                if (pa_stream_peek(s, &bytes, &size) < 0 || size == 0) return;
                if (bytes) server->onSamples_(static_cast<const float*>(bytes), size / sizeof(float));
                pa_stream_drop(s);
            }
        }, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = kPeriod * sizeof(float);
        auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) fail("cannot record the Feed");
        for (;;) {
            auto state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) fail(std::string("cannot record the Feed: ") + error());
            pa_threaded_mainloop_wait(loop_);
        }
    }

    void stopRecording() {
        Lock lock(loop_);
        if (stream_) pa_stream_disconnect(stream_);
    }

private:
    struct Lock {
        explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };
    struct Waiter {
        pa_threaded_mainloop* loop;
        void* data;
        bool done = false;
        void finish() {
            done = true;
            pa_threaded_mainloop_signal(loop, 0);
        }
    };

    template <class Issue>
    void wait(Issue issue, void* data) {
        Lock lock(loop_);
        Waiter waiter{loop_, data};
        pa_operation* op = issue(&waiter);
        if (!op) fail(std::string("the sound server refused a request: ") + error());
        while (!waiter.done) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                fail("the sound server went away");
            }
            pa_threaded_mainloop_wait(loop_);
        }
        pa_operation_unref(op);
    }

    const char* error() { return pa_strerror(pa_context_errno(context_)); }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::function<void(const float*, std::size_t)> onSamples_;
};

// A private folder for the Microphone's FIFO, whose path the module argument can carry.
fs::path fifoFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const char* base : {runtime, "/tmp"}) {
        if (!base || !*base) continue;
        std::string pattern = std::string(base) + "/trelisk-audio-XXXXXX";
        if (pattern.find_first_of("'\"\\ \t\n") != std::string::npos) continue;
        if (::mkdtemp(pattern.data())) return pattern;
    }
    fail("cannot create a folder for the Microphone");
}

struct Options {
    fs::path bundle;
    std::optional<std::string> server;
    fs::path pidFile;  // holds our process id while we run
};

constexpr const char* usage =
    "usage: trelisk-audio-host --bundle <TreliskAudio.driver> [--server <address>] [--pid-file <path>]";

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--bundle" && i + 1 < argc) options.bundle = argv[++i];
        else if (a == "--server" && i + 1 < argc) options.server = argv[++i];
        else if (a == "--pid-file" && i + 1 < argc) options.pidFile = argv[++i];
        else fail(usage);
    }
    if (options.bundle.empty()) fail(usage);
    return options;
}

// The IO cycle keeps the devices' time: like a sound server's own threads, it runs ahead of
// ordinary work where the system lets it (the sound server's thread, started below, inherits
// it), so that a busy machine does not hold it up for longer than the Microphone can catch up.
// Where the system refuses, it runs as any other process.
void runAheadOfOrdinaryWork() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

int run(const Options& options) {
    runAheadOfOrdinaryWork();
    Driver driver(options.bundle);
    const std::string feedUID = driver.string(kTreliskFeedDevice, kAudioDevicePropertyDeviceUID);
    const std::string feedName = driver.string(kTreliskFeedDevice, kAudioObjectPropertyName);
    const std::string micUID = driver.string(kTreliskMicrophoneDevice, kAudioDevicePropertyDeviceUID);
    const std::string micName = driver.string(kTreliskMicrophoneDevice, kAudioObjectPropertyName);

    SoundServer server(options.server ? options.server->c_str() : nullptr);
    server.unloadStale(feedUID, micUID);
    const fs::path folder = fifoFolder();
    const fs::path fifo = folder / "microphone";
    std::vector<std::uint32_t> modules;
    auto cleanUp = [&] {
        for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
            try {
                server.unload(*it);
            } catch (const std::exception&) {
                // The server is gone, and the modules with it.
            }
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (!options.pidFile.empty()) fs::remove(options.pidFile, ec);
    };

    int status = 0;
    try {
        modules.push_back(server.load("module-null-sink",
                                      "sink_name=" + quoted(feedUID) + " format=float32le rate=48000 channels=1" +
                                          " sink_properties=" + description(feedName)));
        modules.push_back(server.load("module-pipe-source",
                                      "source_name=" + quoted(micUID) + " file=" + quoted(fifo.string()) +
                                          " format=float32le rate=48000 channels=1" +
                                          " source_properties=" + description(micName)));
        const int out = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) fail("cannot open the Microphone's FIFO: " + std::string(std::strerror(errno)));
        // Room for a full queue and the largest write after it; a smaller pipe only drops sooner.
        constexpr int kFifoBytes = (kMostQueued + int(kMostLate) + kPeriod) * int(sizeof(float));
        const int fifoBytes = std::max(::fcntl(out, F_SETPIPE_SZ, kFifoBytes), ::fcntl(out, F_GETPIPE_SZ));

        std::mutex mutex;
        std::vector<float> pending;
        server.record(feedUID + ".monitor", [&](const float* samples, std::size_t count) {
            std::lock_guard guard(mutex);
            pending.insert(pending.end(), samples, samples + count);
        });
        driver.startIO();
        if (!options.pidFile.empty()) {
            std::ofstream(options.pidFile) << ::getpid() << "\n";
        }
        std::printf("ready\n");
        std::fflush(stdout);

        std::vector<float> feed;
        std::vector<float> mic(std::size_t(kMostLate) + kPeriod);
        Float64 readTime = driver.sampleTimeNow() - kMicDelay;
        Float64 writeTime = readTime;
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!gStop.load()) {
            next.tv_nsec += long(double(kPeriod) / kRate * 1e9);
            if (next.tv_nsec >= 1'000'000'000) {
                next.tv_nsec -= 1'000'000'000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            if (!server.good()) {
                std::fprintf(stderr, "trelisk-audio-host: the sound server went away\n");
                status = 1;
                break;
            }
            const Float64 now = driver.sampleTimeNow();
            {
                std::lock_guard guard(mutex);
                feed.swap(pending);
            }
            // What was played is heard no earlier than the next read, and never far behind it.
            if (!feed.empty()) {
                if (writeTime < readTime || writeTime > readTime + kMostLate) writeTime = readTime;
                driver.io(kTreliskFeedDevice, kTreliskFeedStream, kAudioServerPlugInIOOperationWriteMix, writeTime,
                          feed.data(), UInt32(feed.size()));
                writeTime += Float64(feed.size());
                feed.clear();
            }
            Float64 end = now - kMicDelay;
            // After a stall longer than we keep, catch up; a shorter one is read whole.
            if (end - readTime > kMostLate) readTime = end - kPeriod;
            // While the Feed flows the Microphone waits for what is late rather than play a gap:
            // the Feed's sink runs on the sound server's clock, and the Microphone follows it.
            // A Feed that stopped (its server stalled) leaves the Microphone on our clock.
            if (end - writeTime < kMostLate) end = std::min(end, writeTime);
            if (end > readTime) {
                const auto frames = UInt32(end - readTime);
                driver.io(kTreliskMicrophoneDevice, kTreliskMicrophoneStream, kAudioServerPlugInIOOperationReadInput,
                          readTime, mic.data(), frames);
                // The source reads its FIFO only while someone records from it: what it leaves
                // unread would reach the next client late, so frames beyond a short queue are dropped.
                int queued = 0;
                if (::ioctl(out, FIONREAD, &queued) == 0 && queued / int(sizeof(float)) <= kMostQueued &&
                    queued + int(frames * sizeof(float)) <= fifoBytes) {
                    [[maybe_unused]] auto written = ::write(out, mic.data(), frames * sizeof(float));
                }
                readTime = end;
            }
        }
        driver.stopIO();
        server.stopRecording();
        ::close(out);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action{};
    action.sa_handler = [](int) { gStop.store(true); };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trelisk-audio-host: %s\n", e.what());
        return 1;
    }
}
