// The device functions over the sound server, and the plug-in's installation for the user alone:
// versions, the files each step leaves, and the devices the installed host gives the server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/core/voice/AudioDevices.h"
#include "app/core/voice/DriverInstaller.h"
#include "platform/audio/SoundServer.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using platform::audio::InMemorySoundServer;

// The controller's tick calls these functions without a try block, so an unreachable server has to
// come back as no device or an empty list, not as an exception.
TEST(AudioDevices, AnswerWhatTheServerHasAndNoneWhenItCannotAnswer) {
    InMemorySoundServer server;
    server.setInputs({{"mic", "Mic"}, {microphoneUID, "Ostrel Microphone"}, {"usb", "USB"}, {feedUID, "Ostrel Feed"}},
                     "usb");
    // A device that is no input can still be found by its id, yet must stay out of inputDeviceIDs,
    // whose expected list below has no "speakers".
    server.setOtherDevices({"speakers"});
    EXPECT_EQ(audioDeviceID(server, "usb"), "usb");
    EXPECT_EQ(audioDeviceID(server, "speakers"), "speakers");
    EXPECT_EQ(audioDeviceID(server, microphoneUID), microphoneUID);
    EXPECT_EQ(audioDeviceID(server, "nobody"), std::nullopt);
    // An empty id names no device, for the lookup on the server as well as for audioDeviceUID
    // below.
    EXPECT_EQ(audioDeviceID(server, ""), std::nullopt);
    EXPECT_EQ(defaultInputDevice(server), "usb");
    EXPECT_EQ(audioDeviceUID("usb"), "usb");
    EXPECT_EQ(audioDeviceUID(""), std::nullopt);
    // Our two devices are never inputs to record from, whatever the server lists.
    EXPECT_EQ(inputDeviceIDs(server), (std::vector<AudioDeviceID>{"mic", "usb"}));

    server.setInputs({{"mic", "Mic"}}, std::nullopt);
    EXPECT_EQ(defaultInputDevice(server), std::nullopt);
    // "mic" is still in the server's list here, so the empty answers that follow come from the
    // failure and not from a missing device.
    server.setFailing(true);
    EXPECT_EQ(audioDeviceID(server, "mic"), std::nullopt);
    EXPECT_EQ(defaultInputDevice(server), std::nullopt);
    EXPECT_TRUE(inputDeviceIDs(server).empty());
}

// The application's resources: a copy of the built bundle (its version set) and the host.
class Resources {
public:
    // Works on a private copy, so a test can change the version without touching the built bundle.
    // Pointing services().resources at the folder comes last, when bundle, host and manifest are
    // in place.
    explicit Resources(const std::optional<std::string>& version = "1.0", bool manifest = true) {
        fs::copy(TRELISK_AUDIO_BUNDLE, bundle(), fs::copy_options::recursive);
        fs::copy_file(TRELISK_AUDIO_HOST, dir_ / "trelisk-audio-host");
        setVersion(version, manifest);
        DriverInstaller::services().resources = dir_.path();
    }
    // The path is cleared before dir_ is destroyed, so the installer's settings do not keep naming
    // a folder that is gone.
    ~Resources() { DriverInstaller::services().resources.clear(); }
    fs::path bundle() const { return dir_ / "TreliskAudio.driver"; }
    void setVersion(const std::optional<std::string>& version, bool manifest = true) {
        setBundleVersion(bundle(), version, manifest);
    }
    // Static, so that a test can also write the manifest of an installed copy. Without a manifest
    // the file is removed, which is a different case from a manifest that has no version.
    static void setBundleVersion(const fs::path& bundle, const std::optional<std::string>& version, bool manifest) {
        const auto info = bundle / "Contents" / "Info.json";
        if (!manifest) {
            fs::remove(info);
            return;
        }
        std::string text = R"({"CFBundleExecutable": "TreliskAudio.so", "CFPlugInFactories": {"89FB5320-5CCB-4F44-9485-243ECA2A85B0": "TreliskAudio_Create"}, "CFPlugInTypes": {"443ABAB8-E7B3-491A-B985-BEB9187030DB": ["89FB5320-5CCB-4F44-9485-243ECA2A85B0"]}})";
        // Position 1 is just after the opening brace, so the version becomes the first key; its
        // trailing comma is valid because other keys follow. Without a version the text stays
        // valid JSON with that key absent.
        if (version) text.insert(1, "\"CFBundleVersion\": \"" + *version + "\", ");
        testsupport::writeFile(info, text);
    }

private:
    testsupport::TempDir dir_{"resources"};
};

// DriverInstaller::services() is state shared by the whole process, so the fixture saves it before
// each test and puts it back afterwards. By default tests see no systemd user manager and so take
// the autostart path; a test that wants the other path overrides hasSystemdUser itself.
class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = DriverInstaller::services();
        saved_ = s;
        s.hasSystemdUser = [] { return false; };
    }
    void TearDown() override {
        try {
            // Runs while the test's own services are still set, so the cleanup goes through the
            // same fakes as the installation. An InstallError is swallowed because the restore and
            // the removal below must happen even then.
            DriverInstaller::uninstall();
        } catch (const InstallError&) {
        }
        DriverInstaller::services() = saved_;
        // Removes the whole parent folder, so whatever a test left beside the installed copy does
        // not reach the next one.
        fs::remove_all(DriverInstaller::installedURL().parent_path());
    }
    DriverInstaller::Services saved_;
};

// Versions are compared as optional text: "3.0" and "3" differ, a missing version differs from
// "4", and two missing versions are equal. Without an installed copy, or without one in the
// application, no update is due whatever the other side says.
TEST_F(Installer, AnUpdateIsDueOnlyWhenAnInstalledCopyDiffersFromTheApplications) {
    struct Case {
        const char* what;
        bool installed;
        bool installedManifest;
        std::optional<std::string> installedVersion;
        bool resource;
        std::optional<std::string> resourceVersion;
        bool expected;
    } cases[] = {
        {"nothing installed", false, true, {}, true, "3", false},
        {"the same version", true, true, "3", true, "3", false},
        {"another version", true, true, "3", true, "4", true},
        {"compared as text, not numbers", true, true, "3.0", true, "3", true},
        {"an installed copy without a manifest", true, false, {}, true, "4", true},
        {"an installed copy without a version", true, true, {}, true, "4", true},
        {"no version on either side", true, true, {}, true, {}, false},
        {"no copy in the application", true, true, "3", false, {}, false},
    };
    for (const auto& c : cases) {
        // Each case starts without an installed copy; otherwise the one from the case before would
        // decide the result.
        fs::remove_all(DriverInstaller::installedURL());
        if (c.installed) {
            // Only the Contents folder and its manifest are made, as the version check needs no
            // working driver.
            fs::create_directories(DriverInstaller::installedURL() / "Contents");
            Resources::setBundleVersion(DriverInstaller::installedURL(), c.installedVersion, c.installedManifest);
        }
        // Declared outside the branch so that the temporary resources live until needsUpdate has
        // been asked.
        std::optional<Resources> resources;
        if (c.resource) resources.emplace(c.resourceVersion);
        else DriverInstaller::services().resources = "/nonexistent";
        EXPECT_EQ(DriverInstaller::needsUpdate(), c.expected) << c.what;
        // Also covers the branch without Resources, where no destructor would clear the
        // nonexistent path.
        DriverInstaller::services().resources.clear();
    }
}

TEST_F(Installer, WithoutTheDriverInTheApplicationNothingIsInstalled) {
    testsupport::TempDir empty;
    // The folder exists but holds no bundle. The failure must come before anything is written, so
    // neither an installed copy nor an autostart entry may be there afterwards.
    DriverInstaller::services().resources = empty.path();
    try {
        DriverInstaller::install();
        FAIL() << "installed nothing without an error";
    } catch (const InstallError& e) {
        EXPECT_EQ(e.message, "The driver is missing from the app bundle.");
        EXPECT_EQ(e.description(), e.message);
    }
    EXPECT_FALSE(fs::exists(DriverInstaller::installedURL()));
    EXPECT_FALSE(fs::exists(DriverInstaller::autostartURL()));
}

// Paths reach the service manager and the desktop as arguments of their own, whatever they hold.
TEST(InstallerEntries, QuoteEveryPathAsOneArgument) {
    // The double quotes in this path are what rule out a unit. The autostart entry further down
    // still accepts the same host.
    const fs::path host = "/home/a b/\"$HOME\" 100%/trelisk-audio-host";
    const fs::path bundle = "/b/it's \"$HOME\" 100%\\x\t/TreliskAudio.driver";
    const fs::path pid = "/b/p`id`";
    EXPECT_EQ(DriverInstaller::systemdUnit(host, bundle, pid), std::nullopt) << "systemd cannot start it";
    // The two positions follow different rules. In the program path the dollar sign stays single
    // and the percent sign is doubled; in the arguments both are doubled, quotes and backslashes
    // get a backslash, and the tab becomes \x09. The backticks stay as they are, since systemd
    // runs no shell.
    const auto unit = DriverInstaller::systemdUnit("/home/a b/$HOME 100%/trelisk-audio-host", bundle, pid);
    ASSERT_TRUE(unit);
    EXPECT_NE(unit->find("ExecStart=\"/home/a b/$HOME 100%%/trelisk-audio-host\" \"--bundle\" "
                         "\"/b/it's \\\"$$HOME\\\" 100%%\\\\x\\x09/TreliskAudio.driver\" \"--pid-file\" \"/b/p`id`\"\n"),
              std::string::npos)
        << *unit;
    // A desktop entry is unescaped twice, once as a string value and once as a quoted Exec
    // argument. A quote, dollar sign or backtick therefore gets two backslashes in the file: one
    // pass leaves a single backslash, the next leaves the character alone. The percent sign is
    // doubled because it would otherwise begin a field code.
    const auto entry = DriverInstaller::autostartEntry(host, "/b/TreliskAudio.driver", pid);
    EXPECT_NE(entry.find("Exec=\"/home/a b/\\\\\"\\\\$HOME\\\\\" 100%%/trelisk-audio-host\" \"--bundle\" "
                         "\"/b/TreliskAudio.driver\" \"--pid-file\" \"/b/p\\\\`id\\\\`\"\n"),
              std::string::npos)
        << entry;
}

// systemd itself reads the units written for awkward data folders: each names the host that is
// there, or there is none and the host starts from the autostart entry.
TEST(InstallerEntries, SystemdAcceptsTheUnitOfAnyFolderItCanStart) {
    if (!testsupport::haveProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    testsupport::TempDir dir;
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    // Leaves access to the owner alone, as is expected of a runtime directory, before
    // systemd-analyze is pointed at it.
    fs::permissions(runtime, fs::perms::owner_all);
    struct Case { const char* folder; bool unit; };
    // The folder name ends up in the host's own path, so these cases test the program position.
    // Quotes, a backslash or a tab there mean no unit, although the test above passes the same
    // characters in the bundle argument.
    for (const auto& c : {Case{"plain", true}, Case{"a $dollar", true}, Case{"$HOME", true}, Case{"100%", true},
                          Case{"%h and %%", true}, Case{"sp  ace", true}, Case{"it's", false},
                          Case{"\"quoted\"", false}, Case{"back\\slash", false}, Case{"tab\there", false}}) {
        SCOPED_TRACE(c.folder);
        const fs::path data = dir / "data" / c.folder;
        fs::create_directories(data);
        // A real executable has to be at the path, because the verification also checks that the
        // command can be found.
        fs::copy_file("/bin/true", data / "trelisk-audio-host");
        const auto unit = DriverInstaller::systemdUnit(data / "trelisk-audio-host", data / "TreliskAudio.driver",
                                                       data / "trelisk-audio-host.pid");
        ASSERT_EQ(unit.has_value(), c.unit);
        if (!unit) continue;
        const fs::path file = dir / "ostrel-audio-host.service";
        testsupport::writeFile(file, *unit);
        // The variable is set through env, so it applies to the child process and leaves the
        // test's own environment alone.
        const auto verified = testsupport::runProcess(
            {"env", "XDG_RUNTIME_DIR=" + runtime.string(), "systemd-analyze", "verify", "--user", file.string()});
        EXPECT_EQ(verified.exitCode, 0) << verified.output << *unit;
        // The exit code alone is not enough: a message that names the unit, such as a warning
        // about a line systemd ignored, also fails the case.
        EXPECT_EQ(verified.output.find("ostrel-audio-host.service:"), std::string::npos) << verified.output;
    }
}

// With a systemd user manager the host becomes a unit of the user's, enabled and started.
TEST_F(Installer, UnderSystemdTheHostIsAUserUnit) {
    Resources resources;
    std::vector<std::vector<std::string>> calls;
    auto& s = DriverInstaller::services();
    s.hasSystemdUser = [] { return true; };
    // Records each command and reports success, so the order can be checked without running
    // systemctl on the real user session.
    s.run = [&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return 0;
    };
    DriverInstaller::install();
    EXPECT_TRUE(fs::exists(DriverInstaller::systemdUnitURL()));
    // Only one of the two ways to start the host may be set up; with both, it would be started
    // twice at login.
    EXPECT_FALSE(fs::exists(DriverInstaller::autostartURL()));
    using Call = std::vector<std::string>;
    // The order matters: the old host is stopped first, and the reload comes before enable and
    // restart so that the manager knows the new unit file by then.
    const std::vector<Call> expected = {
        {"systemctl", "--user", "stop", "ostrel-audio-host.service"},
        {"systemctl", "--user", "daemon-reload"},
        {"systemctl", "--user", "enable", "ostrel-audio-host.service"},
        {"systemctl", "--user", "restart", "ostrel-audio-host.service"},
    };
    EXPECT_EQ(calls, expected);

    calls.clear();
    DriverInstaller::uninstall();
    EXPECT_EQ(calls, (std::vector<Call>{{"systemctl", "--user", "stop", "ostrel-audio-host.service"},
                                        {"systemctl", "--user", "disable", "ostrel-audio-host.service"},
                                        {"systemctl", "--user", "daemon-reload"}}));
    EXPECT_FALSE(fs::exists(DriverInstaller::systemdUnitURL()));
    EXPECT_FALSE(fs::exists(DriverInstaller::installedURL()));

    // A command that returns nonzero must surface as an InstallError. This replacement captures
    // nothing, so TearDown can still call it after the local list of calls is gone.
    s.run = [](const std::vector<std::string>&) { return 1; };
    EXPECT_THROW(DriverInstaller::install(), InstallError);
}

bool waitFor(const std::function<bool()>& condition) { return testsupport::waitUntil(condition); }

// On the sound server: install starts the host and the devices appear; an update replaces the
// copy and the host; uninstall takes everything away again.
TEST_F(Installer, InstallUpdateAndUninstallLeaveTheExpectedFilesAndDevices) {
    auto& daemon = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    auto server = platform::audio::makePulseSoundServer();
    auto devicesThere = [&] {
        return audioDeviceID(*server, microphoneUID).has_value() && audioDeviceID(*server, feedUID).has_value();
    };
    Resources resources("1.0");
    // Without this check, devices left from elsewhere would let the waits below succeed although
    // the installed host did nothing.
    ASSERT_FALSE(devicesThere());

    DriverInstaller::install();
    const auto installed = DriverInstaller::installedURL();
    EXPECT_TRUE(fs::is_regular_file(installed / "Contents" / "Linux" / "TreliskAudio.so"));
    EXPECT_EQ(DriverInstaller::bundleVersion(installed), "1.0");
    EXPECT_TRUE(fs::is_regular_file(DriverInstaller::installedHostURL()));
    EXPECT_TRUE(fs::is_regular_file(DriverInstaller::autostartURL()));
    EXPECT_FALSE(DriverInstaller::needsUpdate());
    // The host is a process of its own, so its devices and its running state appear some time
    // after install returns and have to be waited for.
    ASSERT_TRUE(waitFor(devicesThere)) << "the installed host gave the server no devices";
    ASSERT_TRUE(waitFor(DriverInstaller::hostRunning));
    // A missing or unreadable pid file gives 0.
    auto pidOf = [] {
        std::ifstream f(DriverInstaller::pidFileURL());
        long pid = 0;
        f >> pid;
        return pid;
    };
    const long firstHost = pidOf();
    // Not among the inputs a user picks from.
    for (const auto& id : inputDeviceIDs(*server)) EXPECT_NE(id, microphoneUID);

    // Changes only the application's copy; the installed one stays at 1.0, which is what makes the
    // update due.
    resources.setVersion("1.1");
    EXPECT_TRUE(DriverInstaller::needsUpdate());
    DriverInstaller::install();
    EXPECT_EQ(DriverInstaller::bundleVersion(installed), "1.1");
    EXPECT_FALSE(DriverInstaller::needsUpdate());
    // No "<bundle>.new" may remain beside the installed copy after an update.
    EXPECT_FALSE(fs::exists(installed.string() + ".new"));
    // Both conditions are needed: the old host might still count as running, and a pid file not
    // yet written reads as 0, which also differs from the first pid.
    ASSERT_TRUE(waitFor([&] { return DriverInstaller::hostRunning() && pidOf() != firstHost; }));
    EXPECT_TRUE(waitFor(devicesThere));
    // Signal 0 delivers nothing and only asks whether the process can be signalled; a nonzero
    // result means the old host is gone.
    EXPECT_NE(::kill(pid_t(firstHost), 0), 0) << "the old host still runs";

    DriverInstaller::uninstall();
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_FALSE(fs::exists(DriverInstaller::installedHostURL()));
    EXPECT_FALSE(fs::exists(DriverInstaller::autostartURL()));
    // These last two checks do not wait, unlike those after install: uninstall must return only
    // when the host has ended and the server has dropped its devices.
    EXPECT_FALSE(DriverInstaller::hostRunning());
    EXPECT_FALSE(devicesThere());
}

}  // namespace
}  // namespace ostrel
