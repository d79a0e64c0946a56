/*
 * Tests how the recording applications on a sound server are listed and given an identity. The
 * identity tests build a small imitation of /proc in a temporary directory and pass its path in,
 * so no real process is needed. The probe tests start a RecordingClient with chosen properties on
 * the shared private server and poll the list of streams until the change shows up, since the
 * server and the probe are asynchronous to the client. The last ones cover a server that cannot be
 * reached and the in-memory server.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <optional>

#include "platform/audio/ApplicationIdentity.h"
#include "platform/audio/SoundServer.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/testsupport/TempDir.h"

namespace platform::audio {
namespace {

using testing::PrivateSoundServer;
using testing::RecordingClient;

// One imagined process: the contents of its files under /proc, what its client told the sound
// server, and the identity that should come out. An empty flatpakInfo or comm means that the file
// does not exist, while cgroup and environ are written even when empty.
struct IdentityCase {
    const char* what;
    std::string cgroup;
    std::string environ;
    std::string flatpakInfo;
    ProcessHints hints;
    std::string comm;
    std::string expected;
};

TEST(ApplicationIdentity, FlatpakThenSnapThenDesktopEntryThenBinary) {
    const std::string gnomeScope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    // Entries in environ end with a NUL. It is appended as a character because a NUL inside a
    // literal would cut the string short there.
    std::string env = std::string("PATH=/usr/bin") + '\0' + "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/google-chrome.desktop" + '\0';
    // Several cases also carry `env`, which names google-chrome, to show that a stronger source
    // wins: with the client's id teams-for-linux.desktop the result is teams-for-linux. In a
    // systemd scope the launcher's prefix and the trailing number go and \x2d becomes a dash, so
    // app-gnome-microsoft\x2dedge-4711.scope gives microsoft-edge.
    std::vector<IdentityCase> cases = {
        {"flatpak scope", gnomeScope + "app-flatpak-us.zoom.Zoom-1234.scope\n", env, "", {"zoom.desktop", "zoom"}, "", "us.zoom.Zoom"},
        {"flatpak info file", "0::/\n", "", "[Application]\nname=com.microsoft.Edge\nruntime=x\n", {}, "", "com.microsoft.Edge"},
        {"snap scope", "0::/user.slice/snap.zoom-client.zoom-client-5e8f.scope\n", env, "", {"", "zoom"}, "", "zoom-client"},
        {"application id of the client", "0::/\n", env, "", {"teams-for-linux.desktop", "electron"}, "", "teams-for-linux"},
        {"desktop file the launcher set", "0::/\n", env, "", {"", "chrome"}, "", "google-chrome"},
        {"desktop entry of a systemd app scope", gnomeScope + "app-gnome-microsoft\\x2dedge-4711.scope\n", "", "", {"", "msedge"}, "", "microsoft-edge"},
        {"desktop entry of a systemd app service", gnomeScope + "app-firefox@3f2a.service\n", "", "", {"", "firefox-bin"}, "", "firefox"},
        {"binary", "0::/\n", "", "", {"", "parecord"}, "", "parecord"},
        {"command name as the last resort", "0::/\n", "", "", {}, "zoom\n", "zoom"},
    };
    // One pid serves all cases, as each has a fresh directory.
    int pid = 100;
    for (const auto& c : cases) {
        testsupport::TempDir proc("proc");
        auto dir = proc.path() / std::to_string(pid);
        std::filesystem::create_directories(dir / "root");
        testsupport::writeFile(dir / "cgroup", c.cgroup);
        testsupport::writeFile(dir / "environ", c.environ);
        if (!c.flatpakInfo.empty()) testsupport::writeFile(dir / "root" / ".flatpak-info", c.flatpakInfo);
        if (!c.comm.empty()) testsupport::writeFile(dir / "comm", c.comm);
        EXPECT_EQ(applicationIdentity(pid, c.hints, proc.path()), c.expected) << c.what;
    }
    // A process that is gone leaves only what the client said.
    testsupport::TempDir empty("proc");
    EXPECT_EQ(applicationIdentity(99, {"", "zoom"}, empty.path()), "zoom");
    // With no process and no hints the identity is empty, not an error.
    EXPECT_EQ(applicationIdentity(0, {"", ""}, empty.path()), "");
}

// Another process's files may be endless or never answer: each counts as absent instead of
// taking the process's memory or hanging the listing.
TEST(ApplicationIdentity, EndlessOrSilentFilesOfAProcessCountAsAbsent) {
    testsupport::TempDir proc("proc");
    auto dir = proc.path() / "100";
    std::filesystem::create_directories(dir / "root");
    testsupport::writeFile(dir / "cgroup", "0::/\n");
    // A device that never ends, and a file of a gibibyte (sparse: it takes no disk).
    std::filesystem::create_symlink("/dev/zero", dir / "root" / ".flatpak-info");
    testsupport::writeFile(dir / "environ", "");
    std::filesystem::resize_file(dir / "environ", std::uintmax_t(1) << 30);
    // Neither the info file nor environ gives a name, so the binary from the client's hints
    // decides.
    EXPECT_EQ(applicationIdentity(100, {"", "chrome"}, proc.path()), "chrome");
    // A pipe nobody writes to.
    ASSERT_EQ(::mkfifo((dir / "comm").c_str(), 0600), 0);
    // Without hints, comm is the last source left. Opening a pipe for reading normally blocks
    // until somebody writes, so a plain read would hang here.
    EXPECT_EQ(applicationIdentity(100, {}, proc.path()), "");
    // What lies within the bound is still read.
    std::filesystem::remove(dir / "root" / ".flatpak-info");
    testsupport::writeFile(dir / "root" / ".flatpak-info", "[Application]\nname=org.chromium.Chromium\n");
    // environ is still a gibibyte and comm still a pipe, yet the info file is now a short regular
    // one and its name wins over the hint "chrome".
    EXPECT_EQ(applicationIdentity(100, {"", "chrome"}, proc.path()), "org.chromium.Chromium");
}

class PulseProbe : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = PrivateSoundServer::shared();
        if (!server.ok()) GTEST_FAIL() << server.error();
        probe_ = makePulseSoundServer({.server = server.address()});
    }

    // Returns the first stream with this binary. Tests share the server, so each uses a name of
    // its own to avoid finding another's stream.
    std::optional<RecordingStream> streamOf(const std::string& binary) {
        for (auto& s : probe_->recordingStreams())
            if (s.processBinary == binary) return s;
        return std::nullopt;
    }
    // The stream once the probe has seen the change the test made (or what it sees after 60 s).
    std::optional<RecordingStream> streamOfWhen(const std::string& binary,
                                                const std::function<bool(const std::optional<RecordingStream>&)>& ready) {
        auto s = streamOf(binary);
        // Up to 3000 tries, 20 ms apart. When they run out, the last answer is returned all the
        // same, so callers must still check it.
        for (int i = 0; i < 3000 && !ready(s); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s = streamOf(binary);
        }
        return s;
    }
    static bool present(const std::optional<RecordingStream>& s) { return s.has_value(); }

    RecordingClient::Options client(std::string binary, std::string pid, std::string source = "microphone") {
        RecordingClient::Options o;
        o.server = PrivateSoundServer::shared().address();
        o.source = std::move(source);
        o.properties = {{"application.process.binary", std::move(binary)}, {"application.process.id", std::move(pid)},
                        {"application.name", "Test recorder"}};
        return o;
    }

    std::unique_ptr<SoundServer> probe_;
};

TEST_F(PulseProbe, ListsARecordingClientWithItsPropertiesAndCorkedState) {
    auto options = client("zoom", "0");
    // The identity checked below is this id without its .desktop ending, with the capital letter
    // kept.
    options.properties["application.id"] = "Zoom.desktop";
    {
        RecordingClient recorder(options);
        auto seen = streamOfWhen("zoom", present);
        ASSERT_TRUE(seen);
        EXPECT_FALSE(seen->processId);  // "0" is no process
        EXPECT_EQ(seen->applicationId, "Zoom.desktop");
        EXPECT_EQ(seen->applicationName, "Test recorder");
        EXPECT_EQ(seen->applicationIdentity, "Zoom");
        EXPECT_FALSE(seen->corked);
        EXPECT_FALSE(seen->fromMonitor);

        recorder.setCorked(true);
        EXPECT_TRUE(streamOfWhen("zoom", [](auto& s) { return s && s->corked; })->corked);
        recorder.setCorked(false);
        EXPECT_FALSE(streamOfWhen("zoom", [](auto& s) { return s && !s->corked; })->corked);
    }
    // The recorder was destroyed with the block above, so its stream has to disappear from the
    // list.
    EXPECT_FALSE(streamOfWhen("zoom", [](auto& s) { return !s; }));
}

TEST_F(PulseProbe, ReadsTheIdentityOfTheRecordingProcess) {
    // The test's own pid belongs to a process that surely exists, so processId must be filled in,
    // unlike with "0".
    RecordingClient recorder(client("teams", std::to_string(::getpid())));
    auto seen = streamOfWhen("teams", present);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->processId, ::getpid());
    EXPECT_EQ(seen->applicationIdentity, "teams");
}

TEST_F(PulseProbe, MarksStreamsThatRecordASinksMonitor) {
    RecordingClient recorder(client("screen-recorder", "0", "speakers.monitor"));
    auto seen = streamOfWhen("screen-recorder", present);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->fromMonitor);
}

TEST(PulseProbeErrors, AServerThatIsNotThereIsAnError) {
    testsupport::TempDir dir("nopulse");
    // Nothing listens at this path in a fresh directory. Creating the object stands outside the
    // try block: the error is expected from the first request, and the timeout of 300 ms keeps the
    // wait short.
    auto probe = makePulseSoundServer({.server = "unix:" + (dir.path() / "native").string(), .timeoutMilliseconds = 300});
    try {
        probe->recordingStreams();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), soundServerErrorDomain);
    }
}

TEST(InMemorySoundServer, AnswersWhatItWasGivenOrFails) {
    InMemorySoundServer server;
    RecordingStream s;
    s.processBinary = "zoom";
    server.setStreams({s});
    // Compares whole streams, so fields that were left at their defaults must come back unchanged
    // too.
    EXPECT_EQ(server.recordingStreams(), std::vector<RecordingStream>{s});
    // Failing takes precedence over the streams set before.
    server.setFailing(true);
    EXPECT_THROW(server.recordingStreams(), Error);
}

}  // namespace
}  // namespace platform::audio
