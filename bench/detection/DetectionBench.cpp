// Cost of call detection. Run: build/bench/detection/bench_detection
//   BM_Tick/<case>: one detector tick with 200 other processes running, 20 of which record from
//     the microphone of a private PulseAudio server (each stream claims a real process, so
//     identities are read from /proc): 0 = no call among them, 1 = one is Chrome with 60 open tabs
//     in its session file and no meeting (a tab read per tick), 2 = one is Zoom and the call runs,
//     3 = as 0 but the same streams come from the in-memory server (the detector's own share).
//     Counters: p50_ms, p99_ms.
//   BM_JoinCheckWalk: the join check over a Qt window with 2000 labels on the accessibility bus;
//     counter elements_per_s (wall clock: the window answers on its own thread).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/core/detection/JoinCheck.h"
#include "app/core/detection/MeetingDetector.h"
#include "platform/accessibility/testing/PrivateDesktop.h"
#include "platform/audio/ApplicationIdentity.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/testsupport/TempDir.h"

namespace {

using namespace ostrel;
using platform::audio::testing::PrivateSoundServer;
using platform::audio::testing::RecordingClient;

class UntrustedChecker : public JoinChecker {
public:
    bool isTrusted() override { return false; }
    void launch(std::string, std::function<void(JoinCheckResult)>) override {}
    std::string lastSeenText() override { return {}; }
};

// Idle child processes whose ids the recording clients claim.
struct Sleepers {
    explicit Sleepers(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::pause();
                ::_exit(0);
            }
            pids.push_back(pid);
        }
    }
    ~Sleepers() {
        for (int pid : pids) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::vector<int> pids;
};

std::string chromeSession(int tabs) {
    // The format of the session files, as the tests write it.
    auto raw = [](std::string& out, auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    std::string bytes = "SNSS";
    raw(bytes, std::int32_t(1));
    for (int t = 0; t < tabs; ++t) {
        std::string url = "https://example.org/page/" + std::to_string(t);
        std::u16string title = u"A page with a title of ordinary length";
        std::string body;
        raw(body, std::int32_t(t));
        raw(body, std::int32_t(0));
        raw(body, std::int32_t(url.size()));
        body += url;
        while (body.size() % 4) body += '\0';
        raw(body, std::int32_t(title.size()));
        body.append(reinterpret_cast<const char*>(title.data()), title.size() * 2);
        while (body.size() % 4) body += '\0';
        std::string pickle;
        raw(pickle, std::uint32_t(body.size()));
        pickle += body;
        raw(bytes, std::uint16_t(pickle.size() + 1));
        bytes += char(6);
        bytes += pickle;
    }
    return bytes;
}

void BM_Tick(benchmark::State& state) {
    auto& server = PrivateSoundServer::shared();
    if (!server.ok()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    testsupport::TempDir config("bench-config");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::filesystem::create_directories(config.path() / "google-chrome/Default/Sessions");
    testsupport::writeFile(config.path() / "google-chrome/Default/Sessions/Session_1", chromeSession(60));

    Sleepers sleepers(200);
    std::vector<std::unique_ptr<RecordingClient>> clients;
    for (int i = 0; i < 20; ++i) {
        RecordingClient::Options o;
        o.server = server.address();
        std::string binary = "recorder-" + std::to_string(i);
        if (i == 0 && state.range(0) == 1) binary = "chrome";
        if (i == 0 && state.range(0) == 2) binary = "zoom";
        o.properties = {{"application.process.binary", binary},
                        {"application.process.id", std::to_string(sleepers.pids[i * 10])}};
        clients.push_back(std::make_unique<RecordingClient>(o));
    }
    auto pulse = platform::audio::makePulseSoundServer({.server = server.address()});
    platform::audio::InMemorySoundServer memory;
    for (int i = 0; i < 250 && pulse->recordingStreams().size() != 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (state.range(0) == 3) memory.setStreams(pulse->recordingStreams());
    platform::audio::SoundServer& probe = state.range(0) == 3 ? static_cast<platform::audio::SoundServer&>(memory) : *pulse;
    TabReader reader(TabReader::sessionFiles(), {});
    UntrustedChecker checker;
    MeetingDetector detector({probe, reader, checker});
    for (int i = 0; i < 250 && detector.microphoneUsers().size() != 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (detector.microphoneUsers().size() != 20) state.SkipWithError("the server does not list 20 recording streams");
    detector.tick();  // starts the call of case 2

    std::vector<double> ms;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        detector.tick();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_Tick)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_JoinCheckWalk(benchmark::State& state) {
    using platform::accessibility::testing::PrivateDesktop;
    using platform::accessibility::testing::TestWindow;
    if (!PrivateDesktop::shared().ok()) {
        state.SkipWithError(PrivateDesktop::shared().error().c_str());
        return;
    }
    TestWindow window({"--window-title", "Call", "--labels", "2000", "--button", "Mute"});
    auto tree = platform::accessibility::makeAtspiTree();
    JoinCheck check(*tree, [&](int pid) { return pid == window.pid() ? std::string("zoom") : std::string(); });
    // Until the window and all its labels show on the bus.
    for (int i = 0; i < 200; ++i) {
        if (check.run("us.zoom.xos") == JoinCheckResult::noSign && std::stod(JoinCheck::lastSeenText()) > 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double elements = 0;
    for (auto _ : state) {
        if (check.run("us.zoom.xos") != JoinCheckResult::noSign) state.SkipWithError("unexpected result");
        elements += std::stod(JoinCheck::lastSeenText());
    }
    state.counters["elements_per_s"] = benchmark::Counter(elements, benchmark::Counter::kIsRate);
    state.counters["elements"] = elements / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JoinCheckWalk)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
