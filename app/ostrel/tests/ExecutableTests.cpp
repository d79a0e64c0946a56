// The program itself, started as the user starts it, on the private desktop (X display, session
// bus, accessibility bus): what it shows is read from its accessibility tree.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QApplication>
#include <QClipboard>
#include <QDBusReply>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/core/integrations/IntegrationStore.h"
#include "app/core/preferences/IntegrationsSettings.h"
#include "app/core/library/MeetingRowModel.h"
#include "app/core/meetings/MeetingJSON.h"
#include "app/core/meetings/MeetingStore.h"
#include "app/core/meetings/TranscriptExport.h"
#include "app/core/recording/RecordingExport.h"
#include "app/core/detection/tests/SessionFiles.h"
#include "app/ui/testing/WidgetTesting.h"
#include "platform/accessibility/AccessibilityTree.h"
#include "platform/accessibility/testing/PrivateDesktop.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/bundle/Bundle.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/secrets/SecretStore.h"
#include "platform/secrets/testing/PrivateSecretService.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/LocalHttpServer.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

extern char** environ;

namespace ostrel::ui {
namespace {

using namespace std::chrono_literals;
using platform::accessibility::AccessibilityTree;
using platform::accessibility::Attributes;
using platform::accessibility::Element;

constexpr const char* busName = "com.trelisk.Ostrel";

// The environment of this test with some variables replaced (an empty value removes one).
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
        if (!replaced) out.emplace_back(*e);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) out.push_back(name + "=" + value);
    return out;
}

// The executable, started in the background and ended by the test.
class Ostrel {
public:
    // `launcher`, when given, starts the program (its arguments, then the program's path).
    explicit Ostrel(const std::vector<std::pair<std::string, std::string>>& changes = {},
                    std::vector<std::string> launcher = {}) {
        auto env = environmentWith(changes);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        launcher.push_back(OSTREL_BINARY);
        std::vector<char*> argv;
        for (auto& a : launcher) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Ostrel() {
        if (pid_ > 0 && !ended_) ::kill(pid_, SIGKILL), ::waitpid(pid_, &status_, 0);
    }
    int pid() const { return pid_; }
    bool running() {
        if (ended_) return false;
        ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return !ended_;
    }
    // Ends it as the session's end does; its exit status, or -1 when it did not end.
    int terminate() {
        ::kill(pid_, SIGTERM);
        if (!testsupport::waitUntil([this] { return !running(); })) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void killHard() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        ended_ = true;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// The process that owns the application's bus name, or 0.
unsigned busOwner() {
    auto reply = QDBusConnection::sessionBus().interface()->servicePid(busName);
    return reply.isValid() ? reply.value() : 0u;
}

// Whether a process answers on the local socket (a socket file left by a killed one does not).
bool listening(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        auto& desktop = platform::accessibility::testing::PrivateDesktop::shared();
        ASSERT_TRUE(desktop.ok()) << desktop.error();
        ASSERT_TRUE(desktop.setAccessibilityEnabled(true));
        widgettest::testApplication();
        platform::defaults::UserDefaults::standard()->set("onboarded", true);
        // A recording made here is not sent anywhere to be transcribed.
        platform::defaults::UserDefaults::standard()->set("autoTranscribe", false);
        tree_ = platform::accessibility::makeAtspiTree(5000);
        // As a desktop session has it (Qt warns on standard error without one).
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // Each case starts from a library of its own.
        std::filesystem::remove_all(MeetingStore::defaultRoot());
    }

    // Everything the process shows now, breadth first.
    std::vector<std::pair<Element, Attributes>> elements(int pid) {
        for (const auto& app : tree_->applications())
            if (app.processId == pid) return platform::accessibility::testing::readAll(*tree_, app.root, treeLimit_);
        return {};
    }
    // The first element named `name` (with `prefix`, whose name starts with it).
    std::optional<Element> find(int pid, const std::string& name, bool prefix = false) {
        for (const auto& [e, a] : elements(pid))
            if (a.name && (prefix ? a.name->starts_with(name) : *a.name == name)) return e;
        return std::nullopt;
    }
    bool shows(int pid, const std::string& name, bool prefix = false) { return find(pid, name, prefix).has_value(); }
    // Whether an element named so (with `prefix`, whose name starts with it) is on screen: a
    // hidden widget stays in the tree, without the state "showing".
    bool onScreen(int pid, const std::string& name, bool prefix = false) {
        QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (!address.isValid()) return false;
        auto bus = QDBusConnection::connectToBus(address.value(), "a11y");
        constexpr unsigned showing = 1u << 25;  // ATSPI_STATE_SHOWING, in the first of the two words
        for (const auto& [element, attributes] : elements(pid)) {
            if (!attributes.name || !(prefix ? attributes.name->starts_with(name) : *attributes.name == name)) continue;
            auto call = QDBusMessage::createMethodCall(QString::fromStdString(element.bus),
                                                       QString::fromStdString(element.path), "org.a11y.atspi.Accessible",
                                                       "GetState");
            QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
            const auto states = qdbus_cast<QList<uint>>(reply.arguments().at(0));
            if (!states.isEmpty() && (states.front() & showing)) return true;
        }
        return false;
    }
    // What it shows, for a failure's message.
    std::string names(int pid) {
        std::string out;
        for (const auto& [e, a] : elements(pid)) out += "[" + std::to_string(int(a.role)) + " " + a.name.value_or("") + "] ";
        return out;
    }
    // Presses what the process shows under `name` (its first action), as a screen reader does;
    // the answer is not awaited (a menu answers only once it closes). A window that rebuilds its
    // widgets between the look and the press refuses the press of the one that went: the press
    // did nothing, so it is tried again on what shows now, within a generous deadline.
    bool press(int pid, const std::string& name) {
        return testsupport::waitUntil([&] { return pressOnce(pid, name); });
    }
    bool pressOnce(int pid, const std::string& name) {
        // Labels share names with buttons and tabs: the first that takes an action is pressed.
        return callNamed(pid, name, "org.a11y.atspi.Action", "DoAction", {0}, [](const QDBusMessage& reply) {
            QDBusReply<bool> done = reply;
            return done.isValid() ? done.value() : done.error().type() == QDBusError::NoReply;
        });
    }
    // Calls `method` of `interface` on each element that the process shows under `name`, in turn,
    // until `answered` takes a reply; whether one did.
    bool callNamed(int pid, const std::string& name, const char* interface, const char* method, const QVariantList& arguments,
                   const std::function<bool(const QDBusMessage&)>& answered) {
        QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (!address.isValid()) return false;
        auto bus = QDBusConnection::connectToBus(address.value(), "a11y");
        for (const auto& [element, attributes] : elements(pid)) {
            if (attributes.name != name) continue;
            auto call = QDBusMessage::createMethodCall(QString::fromStdString(element.bus),
                                                       QString::fromStdString(element.path), interface, method);
            call.setArguments(arguments);
            if (answered(bus.call(call, QDBus::Block, 3000))) return true;
        }
        return false;
    }

    // Where the process shows the element named `name`, on the screen.
    std::optional<QRect> extents(int pid, const std::string& name) {
        std::optional<QRect> box;
        callNamed(pid, name, "org.a11y.atspi.Component", "GetExtents", {0u /* screen coordinates */},
                  [&](const QDBusMessage& reply) {
                      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
                      int x = 0, y = 0, w = 0, h = 0;
                      const QDBusArgument extents = reply.arguments().first().value<QDBusArgument>();
                      extents.beginStructure();
                      extents >> x >> y >> w >> h;
                      extents.endStructure();
                      if (w > 0 && h > 0) box = QRect(x, y, w, h);
                      return box.has_value();
                  });
        return box;
    }
    // Whether the first element named `name` that answers is checked; none when none answers.
    std::optional<bool> checked(int pid, const std::string& name) {
        std::optional<bool> on;
        callNamed(pid, name, "org.a11y.atspi.Accessible", "GetState", {}, [&](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
            QList<uint> states;
            reply.arguments().first().value<QDBusArgument>() >> states;
            constexpr uint checkedState = 4;  // ATSPI_STATE_CHECKED
            on = !states.isEmpty() && (states[0] >> checkedState) & 1;
            return true;
        });
        return on;
    }
    // Clicks what the process shows under `name` with the pointer, as a user does.
    bool click(int pid, const std::string& name) {
        auto box = extents(pid, name);
        if (!box) return false;
        const QPoint at = box->center();
        return testsupport::runProcess({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"})
                   .exitCode == 0;
    }
    // The name of the first element whose name matches `pattern`, or empty.
    std::string nameMatching(int pid, const std::regex& pattern) {
        for (const auto& [e, a] : elements(pid))
            if (a.name && std::regex_match(*a.name, pattern)) return *a.name;
        return {};
    }
    // The meetings on disk now, read without touching the folder the program writes.
    static std::vector<Meeting> stored() {
        std::vector<Meeting> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(MeetingStore::defaultRoot(), ec)) try {
                out.push_back(decodeMeeting(testsupport::readFile(entry.path() / "meeting.json")));
            } catch (const std::exception&) {
            }
        return out;
    }

    testsupport::TempDir runtime_{"runtime"};
    std::unique_ptr<AccessibilityTree> tree_;
    // How many elements a look reads at most: a case with thousands of list rows reads more.
    std::size_t treeLimit_ = 3000;
};

// The sound server the program plays to and records from, by its address: the runtime folder
// of each case is its own.
std::vector<std::pair<std::string, std::string>> withSound(platform::audio::testing::PrivateSoundServer& sound) {
    return {{"PULSE_SERVER", sound.address()}};
}

// Where a picture named `name` goes for a person to look at (OSTREL_SCREENSHOTS), or none.
std::optional<std::string> shotPath(const std::string& name) {
    const char* folder = std::getenv("OSTREL_SCREENSHOTS");
    if (!folder) return std::nullopt;
    std::filesystem::create_directories(folder);
    return std::string(folder) + "/" + name + ".png";
}

// The X display as it is now, for a look.
void shootDisplay(const std::string& name) {
    if (auto path = shotPath(name))
        testsupport::runProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", std::getenv("DISPLAY"),
                                 "-frames:v", "1", *path});
}

// A finished meeting as a library holds it, started `ago` and lasting `length`.
Meeting finishedMeeting(std::string title, std::chrono::seconds ago, std::chrono::seconds length, MeetingStatus status) {
    Meeting m;
    m.title = std::move(title);
    m.startedAt = std::chrono::system_clock::now() - ago;
    m.endedAt = m.startedAt + length;
    m.status = status;
    return m;
}

// Top-level windows of a process on the X display, with whether they place themselves (menus,
// pop-ups, the tray window).
struct XWindow {
    QRect frame;
    bool overrideRedirect = false;
};
std::vector<XWindow> windowsOf(int pid) {
    std::vector<XWindow> out;
    // xdotool ends on the first window that goes away while it searches (an X error, no list):
    // any window of any client closing at that moment. The search is made again then.
    std::string found;
    for (int attempt = 0; attempt < 50; ++attempt) {
        found = testsupport::runProcess({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), ""}).output;
        if (found.find("X Error") == std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    std::istringstream ids(found);
    for (std::string id; ids >> id;) {
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string info = testsupport::runProcess({"xwininfo", "-id", id}).output;
        auto number = [&](const char* label) {
            std::smatch m;
            return std::regex_search(info, m, std::regex(std::string(label) + ":\\s*(-?\\d+)")) ? std::stoi(m[1]) : 0;
        };
        XWindow w{QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")),
                  info.find("Override Redirect State: yes") != std::string::npos};
        if (w.frame.width() > 0 && w.frame.height() > 0) out.push_back(w);
    }
    return out;
}

// The library's empty state: only the library window shows it.
constexpr const char* libraryMark = "No meetings yet";

TEST_F(Program, ASecondStartBringsTheFirstForwardAndEnds) {
    Ostrel first;
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return busOwner() == unsigned(first.pid()) || !first.running(); }));
    ASSERT_TRUE(first.running()) << "the first start ended";
    // Its menu-bar window shows (no tray on this desktop), the library does not.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(first.pid(), "Teleprompter"); }));
    EXPECT_FALSE(shows(first.pid(), libraryMark));

    auto second = testsupport::runProcess({"timeout", "120", OSTREL_BINARY});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("already running"), std::string::npos) << second.output;
    EXPECT_EQ(std::count(second.output.begin(), second.output.end(), '\n'), 1) << second.output;
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(first.pid(), libraryMark); })) << "the library did not open";
    EXPECT_EQ(busOwner(), unsigned(first.pid()));

    // A killed instance blocks no later start.
    first.killHard();
    Ostrel third;
    ASSERT_TRUE(testsupport::waitUntil([&] { return busOwner() == unsigned(third.pid()) || !third.running(); }));
    EXPECT_TRUE(third.running());
    EXPECT_EQ(third.terminate(), 0);
}

// Without a session bus the lock file under the runtime folder decides; a killed instance's lock
// file and socket are left behind and do not block.
TEST_F(Program, WithoutASessionBusALockFileDecides) {
    testsupport::TempDir runtime{"runtime"};
    const std::vector<std::pair<std::string, std::string>> noBus = {
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime / "no-bus").string()},
        {"XDG_RUNTIME_DIR", runtime.path().string()}};
    Ostrel first(noBus);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listening(runtime / "com.trelisk.Ostrel.socket") || !first.running(); }));
    ASSERT_TRUE(first.running());

    auto second = testsupport::runProcess(
        {"env", "DBUS_SESSION_BUS_ADDRESS=" + noBus[0].second, "XDG_RUNTIME_DIR=" + noBus[1].second, "timeout", "120",
         OSTREL_BINARY});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("already running"), std::string::npos) << second.output;

    first.killHard();
    EXPECT_TRUE(std::filesystem::exists(runtime / "com.trelisk.Ostrel.lock"));
    Ostrel third(noBus);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listening(runtime / "com.trelisk.Ostrel.socket") || !third.running(); }));
    EXPECT_TRUE(third.running());
    EXPECT_EQ(third.terminate(), 0);
}

// A scripts file holding one script of one line.
void writeOneScript() {
    const auto data = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trelisk";
    std::filesystem::create_directories(data);
    std::ofstream(data / "scripts.json") << R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "title": "Quarterly pitch",
        "text": "Good morning, everyone.", "updatedAt": "2026-01-05T09:00:00Z"}])";
}

// The menu-bar window of the program (shown as a window: this desktop has no tray) reads the
// scripts file and the teleprompter: a script started from it shows the prompter, and the row then
// offers to hide it.
TEST_F(Program, TheMenuBarStartsAScriptFromTheScriptsFile) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    writeOneScript();

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Start") || !ostrel.running(); }));
    // Every check of the first run passes on this desktop: no set-up row.
    EXPECT_FALSE(shows(ostrel.pid(), "\u26A0 Finish setting up Ostrel", true));
    EXPECT_FALSE(shows(ostrel.pid(), "Hide"));
    // A menu's items are not in the tree while it is open (popups never are): the keyboard
    // chooses the first, the script.
    ASSERT_TRUE(press(ostrel.pid(), "Start"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        testsupport::runProcess({"xdotool", "key", "Down", "Return"});
        return shows(ostrel.pid(), "Hide") || !ostrel.running();
    })) << "the row does not offer to hide the prompter: " << names(ostrel.pid());

    ASSERT_TRUE(press(ostrel.pid(), "Hide"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Start") && !shows(ostrel.pid(), "Hide"); }, 20s))
        << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A screen reader meets each control by its name and each window as a window: the tray's glyph
// buttons by their words, the library's search field, the prompter panel's painted buttons, which
// it presses, and the windows as frames.
TEST_F(Program, ScreenReadersMeetNamedControlsAndWindows) {
    writeOneScript();
    Ostrel ostrel;
    for (const char* name : {"Write or import scripts", "Set up Ostrel", "Settings"})
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), name) || !ostrel.running(); }))
            << name << ": " << names(ostrel.pid());
    for (const char* glyph : {"\u270E", "\u2713", "\u2699"}) EXPECT_FALSE(shows(ostrel.pid(), glyph)) << glyph;
    auto windowsNamed = [&](const std::string& name) {
        int n = 0;
        for (const auto& [e, a] : elements(ostrel.pid())) n += a.role == platform::accessibility::Role::window && a.name == name;
        return n;
    };
    EXPECT_GE(windowsNamed("Ostrel"), 1) << "the tray window is not a window: " << names(ostrel.pid());

    ASSERT_TRUE(press(ostrel.pid(), "Open library"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Search meetings") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] { return windowsNamed("Ostrel") >= 2 || !ostrel.running(); }))
        << "the library is not a window: " << names(ostrel.pid());

    ASSERT_TRUE(press(ostrel.pid(), "Start"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::runProcess({"xdotool", "key", "Down", "Return"});
        return shows(ostrel.pid(), "Hide") || !ostrel.running();
    }));
    for (const char* name : {"Play or pause (Ctrl+Alt+Space)", "Back to the start", "Close (Ctrl+Alt+X)"})
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), name) || !ostrel.running(); }))
            << name << ": " << names(ostrel.pid());
    EXPECT_EQ(windowsNamed("Teleprompter"), 1) << names(ostrel.pid());
    ASSERT_TRUE(press(ostrel.pid(), "Close (Ctrl+Alt+X)"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return (shows(ostrel.pid(), "Start") && !shows(ostrel.pid(), "Hide")) || !ostrel.running(); }))
        << "the panel's Close did not close it: " << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A check of the first run that fails (no sound server: no microphone) shows the set-up row.
TEST_F(Program, AFailingFirstRunCheckShowsTheSetUpRow) {
    Ostrel ostrel({{"PULSE_SERVER", "unix:" + (runtime_ / "no-sound-server").string()}});
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "\u26A0 Finish setting up Ostrel: allow Microphone", true) ||
                                        !ostrel.running(); }));
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A browser in a call whose profile folder the system closes to the program: the call still
// counts, and the menu bar names the browser and offers the settings (which this desktop does not
// have, so the button opens nothing and the program goes on).
TEST_F(Program, ACallInABrowserClosedToTheProgramShowsTheAccessHint) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    const auto chrome = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "google-chrome";
    std::filesystem::create_directories(chrome / "Default/Sessions");
    std::ofstream(chrome / "Default/Sessions/Session_1") << "SNSS";
    // Root reads any folder: the program then runs without the powers that let it.
    std::vector<std::string> launcher;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(chrome.c_str(), 65534, 65534), 0);
        launcher = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    std::filesystem::permissions(chrome, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) std::filesystem::permissions(chrome, std::filesystem::perms::none);

    Ostrel ostrel({}, launcher);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Settings") || !ostrel.running(); }));
    EXPECT_FALSE(shows(ostrel.pid(), "Open Automation settings"));
    {
        platform::audio::testing::RecordingClient call(
            {.server = sound.address(),
             .properties = {{"application.process.binary", "google-chrome"}, {"application.process.id", "0"}}});
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return shows(ostrel.pid(), "Allow Ostrel to see Google Chrome tabs so calls are named and timed correctly.");
        })) << names(ostrel.pid());
        shootDisplay("program-browser-access-hint");
        EXPECT_TRUE(press(ostrel.pid(), "Open Automation settings")) << names(ostrel.pid());
        EXPECT_TRUE(ostrel.running());
    }
    std::filesystem::permissions(chrome, std::filesystem::perms::owner_all);
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The settings window scrolled to its end (the calendar section), for the screenshot: it opens
// at the top left of the private display.
void scrollSettingsToTheEnd() {
    testsupport::runProcess({"xdotool", "mousemove", "270", "300", "click", "--repeat", "30", "--delay", "20", "5"});
}

// What "Allow" says when there is no calendar to read.
constexpr const char* calendarHint = "No calendar found: add one in your desktop's calendar application";

// Neither a calendar of the desktop (its data server's personal calendar turned off before the
// data server starts) nor an iCalendar source: "Allow" in the first-run window and in the
// settings says where to add one.
TEST_F(Program, WithoutACalendarAllowSaysWhereToAddOne) {
    const auto sources = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "evolution/sources";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "system-calendar.source")
        << "[Data Source]\nDisplayName=Personal\nEnabled=false\nParent=local-stub\n\n[Calendar]\nBackendName=local\n";
    platform::defaults::UserDefaults::standard()->set("onboarded", false);

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Allow Calendar") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), calendarHint, true));
    EXPECT_TRUE(onScreen(ostrel.pid(), "A few quick steps. Ostrel then runs from its tray icon."));
    EXPECT_TRUE(press(ostrel.pid(), "Allow Calendar"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), calendarHint, true); })) << names(ostrel.pid());
    shootDisplay("welcome-without-calendar");
    EXPECT_TRUE(press(ostrel.pid(), "Done"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !onScreen(ostrel.pid(), "Allow Calendar"); }));

    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Allow calendar access"); }))
        << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), calendarHint, true));
    EXPECT_TRUE(press(ostrel.pid(), "Allow calendar access"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), calendarHint, true); })) << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), "\u2714 Connected to Calendar"));
    scrollSettingsToTheEnd();
    shootDisplay("settings-without-calendar");
    EXPECT_EQ(ostrel.terminate(), 0);
}

// "Add an API key" in the first-run window opens the settings where the keys are typed, not at
// their top, two screens above them.
TEST_F(Program, AddAnAPIKeyOpensTheSettingsAtTheKeys) {
    platform::defaults::UserDefaults::standard()->set("onboarded", false);
    platform::defaults::UserDefaults::standard()->set("notesMode", "cloud");
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Add an API key") || !ostrel.running(); }))
        << names(ostrel.pid());
    ASSERT_TRUE(press(ostrel.pid(), "Add an API key"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Account") || !ostrel.running(); }))
        << names(ostrel.pid());
    // The Account section's top lies within the settings window: the General tab above it and
    // the window's bottom below.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto account = extents(ostrel.pid(), "Account");
        auto tab = extents(ostrel.pid(), "General");
        const auto windows = windowsOf(ostrel.pid());
        if (!account || !tab) return false;
        for (const auto& w : windows)
            if (w.frame.contains(tab->center()) && account->top() > tab->bottom() && account->top() + 40 < w.frame.bottom())
                return true;
        return false;
    })) << "the settings did not open at the keys";
    shootDisplay("program-settings-at-the-keys");
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The hint followed while the program runs: the user adds an iCalendar file to "calendarSources"
// in the settings file. "Allow" reads it and connects; the program's own writes (Done, a
// microphone mode) keep the key.
TEST_F(Program, ACalendarSourceAddedWhileRunningIsReadAndKept) {
    const auto sources = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "evolution/sources";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "system-calendar.source")
        << "[Data Source]\nDisplayName=Personal\nEnabled=false\nParent=local-stub\n\n[Calendar]\nBackendName=local\n";
    platform::defaults::UserDefaults::standard()->set("onboarded", false);
    testsupport::TempDir calendars;
    testsupport::writeFile(calendars / "work.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Allow Calendar") || !ostrel.running(); }))
        << names(ostrel.pid());
    const auto file = platform::defaults::UserDefaults::standardFile();
    auto settings = nlohmann::json::parse(testsupport::readFile(file));
    settings["calendarSources"] = nlohmann::json::array({(calendars / "work.ics").string()});
    testsupport::writeFile(file, settings.dump(2));
    auto kept = [&] {
        auto now = nlohmann::json::parse(testsupport::readFile(file), nullptr, false);
        return now.is_object() && now.value("calendarSources", nlohmann::json()) == settings["calendarSources"];
    };

    EXPECT_TRUE(press(ostrel.pid(), "Allow Calendar"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !onScreen(ostrel.pid(), "Allow Calendar"); })) << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), calendarHint, true));
    EXPECT_TRUE(press(ostrel.pid(), "Done"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nlohmann::json::parse(testsupport::readFile(file), nullptr, false)
                                                        .value("onboarded", false); }));
    EXPECT_TRUE(kept()) << testsupport::readFile(file);

    ASSERT_TRUE(testsupport::waitUntil([&] { return click(ostrel.pid(), "Room") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return checked(ostrel.pid(), "Room") == true || !ostrel.running(); }));
    EXPECT_TRUE(kept()) << testsupport::readFile(file);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "\u2714 Connected to Calendar"); }))
        << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The data server's personal calendar, there from its first start: the settings show the
// calendar connected, with nothing configured.
TEST_F(Program, TheDesktopsCalendarShowsConnected) {
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "\u2714 Connected to Calendar"); }))
        << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), "Allow calendar access"));
    scrollSettingsToTheEnd();
    shootDisplay("settings-with-calendar");
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The program as scripts/run starts it (the staged folder): its settings install the audio driver
// from beside the executable onto the sound server, whose devices then list the driver's. Slower
// than most: the noise controller looks once a second and stops cleaning after 3 s of quiet.
TEST_F(Program, TheStagedProgramInstallsTheDriverOnTheSoundServer) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    const auto stage = std::filesystem::path(OSTREL_BINARY).parent_path();
    for (const char* part : {"Info.json", "trelisk-audio-host", "TreliskAudio.driver/Contents/Info.json"})
        EXPECT_TRUE(std::filesystem::exists(stage / part)) << part;
    // What the program reads as its version (the webhooks' User-Agent among others).
    EXPECT_EQ(platform::bundle::Bundle::fromFile(stage / "Info.json").string("CFBundleShortVersionString"),
              OSTREL_VERSION);

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Install driver") || !ostrel.running(); }));
    auto devices = [] { return testsupport::runProcess({"pactl", "list", "short", "sinks"}).output +
                               testsupport::runProcess({"pactl", "list", "short", "sources"}).output; };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto listed = devices();
        return listed.find("TreliskFeed_UID") != std::string::npos &&
               listed.find("TreliskMicrophone_UID") != std::string::npos;
    })) << devices() << names(ostrel.pid());
    EXPECT_FALSE(shows(ostrel.pid(), "The driver is missing from the app bundle."));

    // A call application recording from the driver's microphone sets the noise controller
    // cleaning: the menu bar says so while it runs, and no longer once the call has gone.
    EXPECT_FALSE(shows(ostrel.pid(), "Cleaning"));
    {
        platform::audio::testing::RecordingClient call(
            {.server = sound.address(), .source = "TreliskMicrophone_UID", .properties = {}});
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Cleaning"); })) << names(ostrel.pid());
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shows(ostrel.pid(), "Cleaning"); }));

    // The host outlives the program by design; this test's ends with it.
    std::ifstream pidFile(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trelisk/trelisk-audio-host.pid");
    long host = 0;
    if (pidFile >> host && host > 0) ::kill(pid_t(host), SIGTERM);
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A meeting's notes written from the library of the running program reach a webhook, whose
// User-Agent names the program's version as its staged Info.json gives it.
TEST_F(Program, AWebhookFromTheProgramNamesItsVersion) {
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    testsupport::LocalHttpServer server;
    server.route("POST", "/chat/completions", [](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        r.contentType = "text/event-stream";
        r.stream = [](testsupport::HttpSink& sink) {
            return sink.write("data: {\"choices\":[{\"delta\":{\"content\":\"## Summary\\n- agreed\"}}]}\n\n") &&
                   sink.write("data: [DONE]\n\n");
        };
        return r;
    });
    std::mutex received;
    std::vector<std::string> agents;
    server.route("POST", "/hook", [&](const testsupport::HttpRequest& request) {
        std::lock_guard lock(received);
        agents.push_back(request.header("User-Agent"));
        return testsupport::HttpResponse::text(204, "");
    });
    auto defaults = platform::defaults::UserDefaults::standard();
    defaults->set("notesMode", "local");
    defaults->set("aiProvider", "local");
    defaults->set("localServer", server.baseUrl());
    defaults->set("localModel", "llama3");
    {
        IntegrationStore store;
        Integration hook = store.add();
        hook.name = "Receiver";
        hook.url = server.baseUrl() + "/hook";
        store.setIntegrations({hook});
    }
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting m = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::transcribed);
        m.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Speaker 1", "Shall we begin with the budget?"});
        store.save(m);
    }

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Budget review") || !ostrel.running(); }))
        << names(ostrel.pid());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Write notes in English") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(received);
        return !agents.empty();
    })) << names(ostrel.pid());
    {
        std::lock_guard lock(received);
        ASSERT_EQ(agents.size(), 1u);
        EXPECT_EQ(agents[0], std::string("Ostrel/") + OSTREL_VERSION);
    }
    EXPECT_EQ(ostrel.terminate(), 0);
}

// Two meetings, one with a transcript line and a recording (its transcript has a player), one
// without: the library switches between them again and again, each switch tearing a player down
// while the change of selection asks for another render; then the same while the other meeting is
// being transcribed, whose step tells of its changes meanwhile.
TEST_F(Program, TheLibrarySwitchesBetweenMeetingsWithAndWithoutAPlayer) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting played = finishedMeeting("Design review", 2h, 4s, MeetingStatus::transcribed);
        played.systemAudioFile = "system.wav";
        played.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Ana", "Let us look at the drafts."});
        std::filesystem::create_directories(store.folder(played.id));
        testsupport::makeTone(store.folder(played.id) / "system.wav", 440, 4);
        store.save(played);
        Meeting silent = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::recorded);
        silent.systemAudioFile = "system.wav";
        std::filesystem::create_directories(store.folder(silent.id));
        testsupport::makeTone(store.folder(silent.id) / "system.wav", 440, 2);
        store.save(silent);
    }
    // The model hub the transcription fetches from holds every request until the case ends.
    testsupport::LocalHttpServer hub;
    std::atomic<bool> over{false};
    hub.route("*", ".*", [&](const testsupport::HttpRequest&) {
        testsupport::HttpResponse r;
        r.stream = [&](testsupport::HttpSink&) {
            while (!over) std::this_thread::sleep_for(50ms);
            return false;
        };
        return r;
    });
    struct Release {
        std::atomic<bool>& over;
        ~Release() { over = true; }
    } release{over};

    Ostrel ostrel({{"PULSE_SERVER", sound.address()}, {"REGISTRY_URL", hub.baseUrl()}, {"MODEL_REGISTRY_URL", hub.baseUrl()}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    // The meetings' lengths tell which one the detail shows.
    auto switchBetween = [&](int times) {
        for (int i = 0; i < times && ostrel.running(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "00:30:00") || !ostrel.running(); }));
            if (i == 0) shootDisplay("program-library-without-player");
            ASSERT_TRUE(press(ostrel.pid(), "Design review"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "00:00:04") || !ostrel.running(); }));
            if (i == 0 && std::getenv("OSTREL_SCREENSHOTS")) {
                // The Transcript tab, where the player shows.
                press(ostrel.pid(), "Transcript");
                testsupport::waitUntil([&] { return shows(ostrel.pid(), "Let us look at the drafts.") || !ostrel.running(); });
                shootDisplay("program-library-with-player");
            }
        }
    };
    switchBetween(20);
    ASSERT_TRUE(ostrel.running()) << "the library ended the program";

    ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Transcribing") || !ostrel.running(); }))
        << names(ostrel.pid());
    switchBetween(10);
    ASSERT_TRUE(ostrel.running()) << "the library ended the program while a meeting was transcribed";
    over = true;  // the fetch fails, so the step ends and the program with it
    EXPECT_EQ(ostrel.terminate(), 0);
}

// What the user changes in the settings shows at once in the library that is open beside them:
// notes written with a key of the user's bring the "Ask AI" menu, and an integration added is in
// the meeting's Export menu to send to. Both showed only after another meeting had been chosen.
TEST_F(Program, TheLibraryFollowsTheSettingsAsTheyChange) {
    // Where a new integration's signing secret is kept.
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting m = finishedMeeting("Design review", 2h, 4s, MeetingStatus::transcribed);
        m.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Ana", "Let us look at the drafts."});
        store.save(m);
    }
    platform::defaults::UserDefaults::standard()->set("notesMode", "local");
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Design review"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Export") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_FALSE(onScreen(ostrel.pid(), "Ask AI"));

    // The settings open over the library: the user clicks in them.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return click(ostrel.pid(), "OpenAI or Claude") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Ask AI") || !ostrel.running(); }))
        << names(ostrel.pid());

    ASSERT_TRUE(click(ostrel.pid(), "Integrations"));
    ASSERT_TRUE(press(ostrel.pid(), "+"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return platform::defaults::UserDefaults::standard()->object("integrations").value_or(nlohmann::json()).size() == 1;
    })) << testsupport::readFile(platform::defaults::UserDefaults::standardFile());
    // The menu opens on a click; its items are not in the tree while it is open: the keyboard
    // chooses the one before the last, "Send to New integration". The new integration has no address yet, so the delivery
    // is refused at once and recorded with the meeting.
    // The keys are sent once the menu shows (one more window that places itself), and once: sent
    // again they would reach the window below.
    const auto placingThemselves = [&] {
        const auto windows = windowsOf(ostrel.pid());
        return std::count_if(windows.begin(), windows.end(), [](const XWindow& w) { return w.overrideRedirect; });
    };
    const auto before = placingThemselves();
    ASSERT_TRUE(click(ostrel.pid(), "Export"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return placingThemselves() > before || !ostrel.running(); }))
        << "the Export menu did not open";
    testsupport::runProcess({"xdotool", "key", "Up", "Up", "Return"});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto meetings = stored();
        return (meetings.size() == 1 && meetings[0].deliveries.value_or(std::vector<Delivery>{}).size() == 1) ||
               !ostrel.running();
    })) << "no delivery: the Export menu did not offer the integration";
    const auto meetings = stored();
    ASSERT_EQ(meetings.size(), 1u);
    ASSERT_TRUE(meetings[0].deliveries && meetings[0].deliveries->size() == 1);
    EXPECT_EQ(meetings[0].deliveries->front().error, std::string(DeliveryErrors::badURL));
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The signing secret of an integration whose keychain has none: an empty field that says so, a
// failed first "Generate a new secret" that speaks of no previous secret, then a good one; the
// explanation below keeps its full height once the error line goes, and the secret shown stays on
// one line, elided in the middle, and copies whole.
TEST_F(Program, TheSigningSecretSaysWhatTheKeychainHolds) {
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    // Locked, the keyring asks for its password at each change: a prompt cancelled fails it.
    ASSERT_TRUE(secrets.restart(true)) << secrets.error();
    struct Restart {
        platform::secrets::PrivateSecretService& secrets;
        ~Restart() { secrets.restart(); }
    } restart{secrets};
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Settings") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return click(ostrel.pid(), "Integrations") || !ostrel.running(); }));
    // Cancels the keyring's password prompt when one shows (the desktop's prompter, a window of
    // its own): its "Cancel" sits left of "Unlock" in its lower right corner.
    auto cancelPrompt = [] {
        std::istringstream prompters(testsupport::runProcess({"pgrep", "-x", "gcr-prompter"}).output);
        for (int pid; prompters >> pid;)
            for (const auto& w : windowsOf(pid)) {
                // The dialog, not a window over the screen.
                if (w.frame.width() < 200 || w.frame.height() < 100 || w.frame.height() > 400) continue;
                const QPoint cancel(w.frame.right() + 1 - 136, w.frame.bottom() + 1 - 20);
                testsupport::runProcess({"xdotool", "mousemove", std::to_string(cancel.x()), std::to_string(cancel.y()),
                                         "click", "1"});
                return true;
            }
        return false;
    };
    ASSERT_TRUE(press(ostrel.pid(), "+"));
    const std::string failedToAdd = "Could not store a signing secret in the keychain. Generate a new secret.";
    ASSERT_TRUE(testsupport::waitUntil([&] {
        cancelPrompt();
        return shows(ostrel.pid(), failedToAdd) || !ostrel.running();
    })) << names(ostrel.pid());
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "No secret stored") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_FALSE(shows(ostrel.pid(), "\u2022", true)) << "bullets for a secret that does not exist";

    ASSERT_TRUE(press(ostrel.pid(), "Generate a new secret"));
    const std::string failed = "Could not store the new secret in the keychain: ";
    std::string said;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        cancelPrompt();
        said = nameMatching(ostrel.pid(), std::regex(failed + ".*"));
        return !said.empty() || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_EQ(said.find("previous secret"), std::string::npos) << said;
    const auto withError = extents(ostrel.pid(), std::string(IntegrationsSettings::secretFooter));
    ASSERT_TRUE(withError);
    shootDisplay("program-settings-secret-failed");

    ASSERT_TRUE(secrets.restart()) << secrets.error();
    ASSERT_TRUE(press(ostrel.pid(), "Generate a new secret"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::string bullets;
        for (int i = 0; i < 24; ++i) bullets += "\u2022";
        return shows(ostrel.pid(), bullets) || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !onScreen(ostrel.pid(), said) || !ostrel.running();
    })) << "the error line stayed";
    const auto withoutError = extents(ostrel.pid(), std::string(IntegrationsSettings::secretFooter));
    ASSERT_TRUE(withoutError);
    EXPECT_GE(withoutError->height(), withError->height()) << "the explanation is cut once the error line goes";
    shootDisplay("program-settings-secret-generated");

    const auto stored = platform::secrets::LibsecretStore("com.trelisk.Ostrel").read(
        "webhook-" + IntegrationStore().integrations().at(0).id.uuidString());
    ASSERT_TRUE(stored.value) << stored.status.message;
    ASSERT_EQ(stored.value->size(), 49u);
    ASSERT_TRUE(press(ostrel.pid(), "Show"));
    std::string shown;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        shown = nameMatching(ostrel.pid(), std::regex(std::string(IntegrationStore::secretPrefix) + ".*"));
        return !shown.empty() || !ostrel.running();
    })) << names(ostrel.pid());
    if (shown != *stored.value) {
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << "cut without an ellipsis: " << shown;
        EXPECT_TRUE(shown.starts_with(stored.value->substr(0, 8)) && shown.ends_with(stored.value->substr(45)))
            << "not elided in the middle: " << shown;
    }
    shootDisplay("program-settings-secret-shown");
    ASSERT_TRUE(press(ostrel.pid(), "Copy"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::clipboard()->text().toStdString() == *stored.value; }))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(ostrel.terminate(), 0);
}

// On a 1,024 by 768 screen the library opens within the screen, as every window of the program.
TEST_F(Program, TheLibraryFitsTheScreenItOpensOn) {
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), libraryMark) || !ostrel.running(); }));
    EXPECT_TRUE(onScreen(ostrel.pid(), "Join a call, or start a recording from the tray icon."));
    std::vector<XWindow> windows;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        windows = windowsOf(ostrel.pid());
        return std::any_of(windows.begin(), windows.end(), [](const XWindow& w) { return w.frame.width() > 600; });
    })) << "no library window";
    const QRect screen(0, 0, 1024, 768);
    for (const auto& w : windows)
        EXPECT_TRUE(screen.contains(w.frame)) << "a window at " << w.frame.x() << "," << w.frame.y() << " of "
                                              << w.frame.width() << " by " << w.frame.height();
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A two-hour call of 3,000 transcript lines in the library: each line is read by a screen
// reader, a click on its time plays from there, one on its speaker renames, and a line copies.
TEST_F(Program, TheLinesOfALongMeetingSeekRenameAndCopy) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    const auto lineText = [](int i) { return "Line " + std::to_string(i) + " of the plan."; };
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting m = finishedMeeting("Two-hour planning", 3h, 2h, MeetingStatus::transcribed);
        m.attendees = {{"Ana Petrauskė", "ana@example.com"}};
        m.systemAudioFile = "system.wav";
        for (int i = 0; i < 3000; ++i)
            m.transcript.push_back(
                TranscriptSegment{UUID(), i * 2.4, i * 2.4 + 2, i % 2 ? "Speaker 2" : "Speaker 1", lineText(i)});
        std::filesystem::create_directories(store.folder(m.id));
        testsupport::makeTone(store.folder(m.id) / "system.wav", 440, 12);
        store.save(m);
    }
    treeLimit_ = 4500;  // every row is read, and the player after them
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Two-hour planning"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcript") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Play") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), lineText(3)) || !ostrel.running(); }));
    // The last line is read as the first is.
    EXPECT_TRUE(shows(ostrel.pid(), lineText(2999)));
    shootDisplay("program-library-long-meeting");
    // Where a line shows: its time at the left, its speaker above its text.
    auto at = [&](int line, int dx, int dy) -> std::optional<QPoint> {
        auto box = extents(ostrel.pid(), lineText(line));
        if (!box) return std::nullopt;
        return box->topLeft() + QPoint(dx, dy);
    };
    auto clickAt = [](QPoint p) {
        return testsupport::runProcess({"xdotool", "mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"})
                   .exitCode == 0;
    };

    // Line 3 starts at 7.2 s.
    auto time = at(3, 30, 10);
    ASSERT_TRUE(time);
    ASSERT_TRUE(clickAt(*time));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !nameMatching(ostrel.pid(), std::regex("00:00:(0[7-9]|1[0-2]) / 00:00:12")).empty() || !ostrel.running();
    }));

    auto speaker = at(1, 105, 10);
    ASSERT_TRUE(speaker);
    ASSERT_TRUE(clickAt(*speaker));
    // The renaming menu offers the invite's attendee first; menus are not in the tree, so the
    // keys choose it once the menu has shown.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto windows = windowsOf(ostrel.pid());
        return std::any_of(windows.begin(), windows.end(),
                           [](const XWindow& w) { return w.overrideRedirect && w.frame.height() > 40; });
    }));
    ASSERT_EQ(testsupport::runProcess({"xdotool", "key", "Down", "Return"}).exitCode, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto all = stored();
        return all.size() == 1 && all[0].transcript[1].speaker == "Ana Petrauskė" &&
               all[0].transcript[2999].speaker == "Ana Petrauskė" && all[0].transcript[0].speaker == "Speaker 1";
    }));

    auto text = at(5, 220, 26);
    ASSERT_TRUE(text);
    ASSERT_TRUE(clickAt(*text));
    ASSERT_EQ(testsupport::runProcess({"xdotool", "key", "ctrl+c"}).exitCode, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return QApplication::clipboard()->text().toStdString() == lineText(5);
    })) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The arrow keys walk the library's list from the row clicked: Down, Down, Up from the third of
// six meetings show the fourth, the fifth and the fourth again.
TEST_F(Program, TheArrowKeysWalkTheLibraryFromTheRowClicked) {
    {
        MeetingStore store(MeetingStore::defaultRoot());
        // Newest first: meeting i is row i, and its length of i minutes tells the detail's meeting.
        for (int i = 1; i <= 6; ++i)
            store.save(finishedMeeting("Meeting " + std::to_string(i), std::chrono::hours(i), std::chrono::minutes(i),
                                       MeetingStatus::recorded));
    }
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Meeting 3") || !ostrel.running(); }));
    ASSERT_TRUE(click(ostrel.pid(), "Meeting 3"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "00:03:00") || !ostrel.running(); }))
        << names(ostrel.pid());
    for (auto [key, length] : {std::pair{"Down", "00:04:00"}, std::pair{"Down", "00:05:00"}, std::pair{"Up", "00:04:00"}}) {
        SCOPED_TRACE(std::string(key) + " to " + length);
        ASSERT_EQ(testsupport::runProcess({"xdotool", "key", key}).exitCode, 0);
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), length) || !ostrel.running(); }))
            << names(ostrel.pid());
    }
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The X server goes away under the running program (the session's display ends): it ends,
// without warnings of timers stopped from threads that are gone.
TEST_F(Program, AnXServerThatGoesAwayEndsTheProgramCleanly) {
    testsupport::ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const auto number = xvfb.readLine();
    ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
    testsupport::ChildProcess ostrel({"sh", "-c", std::string("exec ") + OSTREL_BINARY + " 2>&1"},
                                     {{"DISPLAY", ":" + *number}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return busOwner() == unsigned(ostrel.pid()) || !ostrel.running(); }));
    ASSERT_TRUE(ostrel.running());
    // Its windows are up and drawn.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Open library") || !ostrel.running(); }));
    xvfb.stop();
    std::string said;
    while (auto line = ostrel.readLine()) said += *line + "\n";
    EXPECT_EQ(said.find("killTimer"), std::string::npos) << said;
    EXPECT_EQ(said.find("Timers cannot"), std::string::npos) << said;
    std::cerr << said;
}

// The player at the end of a recording: its button offers to play again, and playing again
// starts from the beginning.
TEST_F(Program, ThePlayerAtTheEndOfARecordingPlaysItAgainFromTheStart) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting played = finishedMeeting("Design review", 2h, 12s, MeetingStatus::transcribed);
        played.systemAudioFile = "system.wav";
        played.transcript.push_back(TranscriptSegment{UUID(), 0, 2, "Ana", "Let us look at the drafts."});
        std::filesystem::create_directories(store.folder(played.id));
        // Long enough that playing again is seen away from the end however slowly the tree is read.
        testsupport::makeTone(store.folder(played.id) / "system.wav", 440, 12);
        store.save(played);
    }
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Design review"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcript") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Play") || !ostrel.running(); }))
        << names(ostrel.pid());
    const std::string end = "00:00:12 / 00:00:12";
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), end) || !ostrel.running(); })) << names(ostrel.pid());
    // At the end: play is offered, pause no longer.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Play") && !shows(ostrel.pid(), "Pause"); }))
        << names(ostrel.pid());
    shootDisplay("program-player-at-the-end");
    ASSERT_TRUE(pressOnce(ostrel.pid(), "Play"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Pause") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shows(ostrel.pid(), end) || !ostrel.running(); }))
        << "playing again did not leave the end: " << names(ostrel.pid());
    EXPECT_TRUE(shows(ostrel.pid(), "00:00:0", true));
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A model hub that takes every connection and never answers a byte.
class SilentHub {
public:
    SilentHub() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            while (!over_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (client >= 0) clients_.push_back(client);
            }
        });
    }
    ~SilentHub() {
        over_ = true;
        if (accepting_.joinable()) accepting_.join();
        for (int c : clients_) ::close(c);
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return clients_.size();
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> over_{false};
    std::mutex mutex_;
    std::vector<int> clients_;
    std::thread accepting_;
};

// Quitting from the menu-bar window, or by the session's end, while the transcription's model
// download waits on a hub that never answers: the download is cancelled and the process ends at
// once (without this it waits out the request's half-hour time-out), and a start right after
// shows its window. The deadline for the end is the tests' generous one, a minute, for a loaded
// machine.
TEST_F(Program, QuittingDuringAStuckModelDownloadEndsTheProgram) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    SilentHub hub;
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"PULSE_SERVER", sound.address()}, {"REGISTRY_URL", hub.url()}, {"MODEL_REGISTRY_URL", hub.url()}};
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Quit");
        {
            std::filesystem::remove_all(MeetingStore::defaultRoot());
            MeetingStore store(MeetingStore::defaultRoot());
            Meeting m = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::recorded);
            m.systemAudioFile = "system.wav";
            std::filesystem::create_directories(store.folder(m.id));
            testsupport::makeTone(store.folder(m.id) / "system.wav", 440, 2);
            store.save(m);
        }
        const std::size_t before = hub.connections();
        Ostrel ostrel(environment);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
        ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return hub.connections() > before || !ostrel.running(); }))
            << "no download started: " << names(ostrel.pid());
        ASSERT_TRUE(ostrel.running());

        if (bySignal)
            ::kill(ostrel.pid(), SIGTERM);
        else
            ASSERT_TRUE(press(ostrel.pid(), "Quit"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !ostrel.running(); })) << "the program is still running";

        Ostrel next(environment);
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(next.pid(), "Teleprompter") || !next.running(); }));
        EXPECT_EQ(busOwner(), unsigned(next.pid()));
        EXPECT_EQ(next.terminate(), 0);
    }
}

// A press held across several ticks of the recording's clock and released on the same button
// is a click: "Stop recording" held 1.5 s stops the recording.
TEST_F(Program, AHeldStopRecordingStopsTheRecording) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio only") || !ostrel.running(); }));
    std::optional<QRect> stop;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (stop = extents(ostrel.pid(), "Stop recording")) || !ostrel.running(); }))
        << names(ostrel.pid());
    const std::regex clock("\\d\\d:\\d\\d:\\d\\d");
    const QPoint at = stop->center();
    testsupport::runProcess({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "mousedown", "1"});
    // Held while the clock shows three times.
    std::set<std::string> times;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (auto now = nameMatching(ostrel.pid(), clock); !now.empty()) times.insert(now);
        return times.size() >= 3 || !ostrel.running();
    })) << names(ostrel.pid());
    testsupport::runProcess({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }))
        << "the recording goes on: " << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A microphone mode chosen in the menu-bar window shows at once: its segment alone pressed, its
// description under it.
TEST_F(Program, AChosenMicrophoneModeShowsAtOnce) {
    platform::defaults::UserDefaults::standard()->set("micMode", std::string("justMe"));
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return shows(ostrel.pid(), "Removes background noise and quieter voices further away.") || !ostrel.running();
    }));
    EXPECT_EQ(checked(ostrel.pid(), "Just me"), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return click(ostrel.pid(), "Room") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return shows(ostrel.pid(), "Removes background noise, keeps every voice in the room.") || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_FALSE(shows(ostrel.pid(), "Removes background noise and quieter voices further away."));
    EXPECT_EQ(checked(ostrel.pid(), "Just me"), false);
    EXPECT_EQ(checked(ostrel.pid(), "Room"), true);
    EXPECT_EQ(ostrel.terminate(), 0);
}

// A meeting's length reads the same right after Stop as after the next start: both from the
// dates as stored, in whole seconds. Each round is a fresh recording (a length differs by a
// second only when the stop's fraction of a second is below the start's).
TEST_F(Program, AMeetingsLengthReadsTheSameAfterStopAndAfterARestart) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    const std::regex clock("\\d\\d:\\d\\d:\\d\\d");
    auto shownLength = [&](Ostrel& ostrel, const std::string& title) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
        EXPECT_TRUE(press(ostrel.pid(), title)) << names(ostrel.pid());
        std::string length;
        testsupport::waitUntil([&] { return !(length = nameMatching(ostrel.pid(), clock)).empty() || !ostrel.running(); });
        return length;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(MeetingStore::defaultRoot());
        std::string live;
        Meeting meeting;
        {
            Ostrel ostrel(withSound(sound));
            ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio only") || !ostrel.running(); }));
            ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Stop recording") || !ostrel.running(); }));
            ASSERT_TRUE(press(ostrel.pid(), "Stop recording"));
            ASSERT_TRUE(testsupport::waitUntil([&] {
                auto all = stored();
                return (all.size() == 1 && all[0].status != MeetingStatus::recording) || !ostrel.running();
            }));
            meeting = stored().at(0);
            ASSERT_TRUE(meeting.endedAt);
            live = shownLength(ostrel, meeting.title);
            EXPECT_EQ(ostrel.terminate(), 0);
        }
        EXPECT_EQ(live, formatClockTime(meetingDuration(meeting, {}))) << "right after Stop";
        if (round == 0) {
            Ostrel again(withSound(sound));
            EXPECT_EQ(shownLength(again, meeting.title), live) << "after a restart";
            EXPECT_EQ(again.terminate(), 0);
        }
    }
}

// A tray host on the private display, in the top right corner.
struct TrayHost {
    testsupport::ChildProcess trayer{{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--transparent", "false"}};
    bool ready() { return QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000); }
};

// The tray window of the program: its one wide window that places itself. `open` clicks the
// icon (the program's one small window, inside the tray host) until it shows. A click toggles the
// window, and a click while it shows lands outside it (it holds the pointer) and closes it: after
// each click, the window is given ample time to show before the next one.
std::optional<XWindow> trayWindow(int pid) {
    for (const auto& w : windowsOf(pid))
        if (w.overrideRedirect && w.frame.width() >= 250) return w;
    return std::nullopt;
}
std::optional<XWindow> trayIcon(int pid) {
    for (const auto& w : windowsOf(pid))
        if (w.frame.width() < 64 && w.frame.height() < 64) return w;
    return std::nullopt;
}
std::optional<XWindow> openTrayWindow(Ostrel& ostrel) {
    std::optional<XWindow> tray;
    testsupport::waitUntil([&] {
        if (!ostrel.running() || (tray = trayWindow(ostrel.pid()))) return true;
        if (auto icon = trayIcon(ostrel.pid())) {
            const QPoint at = icon->frame.center();
            testsupport::runProcess({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
            // Not a check: a click the icon missed (the tray host still embedding it) is tried again.
            if (testsupport::waitUntil([&] { return !ostrel.running() || (tray = trayWindow(ostrel.pid())); }, 10s))
                return true;
        }
        return false;
    });
    return tray;
}

// "Audio + meeting window" with no window to film: the call is recorded with its sound, the tray
// window says why nothing is filmed, and the record says what was captured.
TEST_F(Program, AWindowRecordingWithNothingToFilmSaysSoAndRecordsAudio) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    TrayHost host;
    ASSERT_TRUE(host.ready()) << "no tray host";
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(openTrayWindow(ostrel)) << "the tray window did not open";
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio + meeting window") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return onScreen(ostrel.pid(), "Ostrel could not find a window to film.") || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto all = stored();
        return (all.size() == 1 && all[0].captureMode == CaptureMode::audio) || !ostrel.running();
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Stop recording") || !ostrel.running(); }));
    shootDisplay("program-tray-nothing-to-film");
    ASSERT_TRUE(press(ostrel.pid(), "Stop recording"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        auto all = stored();
        return (all.size() == 1 && all[0].status != MeetingStatus::recording) || !ostrel.running();
    }));
    auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].captureMode, CaptureMode::audio);
    EXPECT_FALSE(all[0].videoFile);
    EXPECT_EQ(ostrel.terminate(), 0);
}

// Under a tray host the tray window is in the accessibility tree: a screen reader finds its
// buttons by name and presses them. It opens under the icon, and closes on Esc and on a click
// outside it.
TEST_F(Program, UnderATrayHostTheTrayWindowIsReadByScreenReaders) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    TrayHost host;
    ASSERT_TRUE(host.ready()) << "no tray host";
    Ostrel ostrel(withSound(sound));
    auto tray = openTrayWindow(ostrel);
    ASSERT_TRUE(tray) << "the tray window did not open";
    const auto icon = trayIcon(ostrel.pid());
    ASSERT_TRUE(icon);
    EXPECT_EQ(tray->frame.top(), icon->frame.bottom() + 1) << "not under the icon";
    EXPECT_TRUE(tray->frame.left() <= icon->frame.right() && icon->frame.left() <= tray->frame.right())
        << "not under the icon";
    for (const char* name : {"Audio only", "Audio + whole screen", "Open library", "Quit"})
        EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), name); }))
            << name << " is not in the tree: " << names(ostrel.pid());
    shootDisplay("program-tray-window-accessible");

    ASSERT_TRUE(pressOnce(ostrel.pid(), "Audio only"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Stop recording") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !stored().empty() || !ostrel.running(); })) << "nothing recorded";

    testsupport::runProcess({"xdotool", "key", "Escape"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !trayWindow(ostrel.pid()) || !ostrel.running(); })) << "Esc did not close it";
    ASSERT_TRUE(openTrayWindow(ostrel)) << "the tray window did not open again";
    testsupport::runProcess({"xdotool", "mousemove", "200", "500", "click", "1"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !trayWindow(ostrel.pid()) || !ostrel.running(); }))
        << "a click outside did not close it";

    // The keyboard given to the desktop, no window taking it, leaves it open: it takes the keyboard
    // back. Given to another application's window, it closes it.
    platform::screen::testing::ColourWindow other("another application", 0, 300, 400, 300, 0x2060d0);
    ASSERT_TRUE(openTrayWindow(ostrel)) << "the tray window did not open a third time";
    auto keyboardIsOurs = [&] {
        std::istringstream focus(testsupport::runProcess({"xdotool", "getwindowfocus", "-f"}).output);
        std::string id;
        if (!(focus >> id)) return false;
        std::istringstream ours(
            testsupport::runProcess({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(ostrel.pid()), ""}).output);
        for (std::string w; ours >> w;)
            if (w == id) return true;
        return false;
    };
    ASSERT_TRUE(testsupport::waitUntil(keyboardIsOurs)) << "the tray window did not take the keyboard";
    std::istringstream rootSearch(testsupport::runProcess({"xdotool", "search", "--maxdepth", "0", "--name", ""}).output);
    std::string root;
    ASSERT_TRUE(rootSearch >> root) << "no root window";
    testsupport::runProcess({"xdotool", "windowfocus", root});
    EXPECT_TRUE(testsupport::waitUntil(keyboardIsOurs)) << "the tray window did not take the keyboard back from the desktop";
    EXPECT_TRUE(trayWindow(ostrel.pid())) << "the keyboard falling back to the desktop closed it";
    testsupport::runProcess({"xdotool", "windowfocus", std::to_string(other.id())});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !trayWindow(ostrel.pid()) || !ostrel.running(); }))
        << "another application's window taking the keyboard did not close it";
    EXPECT_EQ(ostrel.terminate(), 0);
}

// Filming the whole screen under a tray host: the tray window stays open as filming starts,
// and the tray window, there or opened afresh while filming, is black in the film, while the
// coloured window of another application around it is not.
TEST_F(Program, TheTrayWindowIsBlackInAFilmOfTheWholeScreen) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    TrayHost host;
    ASSERT_TRUE(host.ready()) << "no tray host";
    // Another application's window, the whole screen below the tray host.
    constexpr std::uint32_t red = 0xd01010;
    platform::screen::testing::ColourWindow other("another application", 0, 24, 1024, 744, red);
    Ostrel ostrel(withSound(sound));
    auto tray = openTrayWindow(ostrel);
    ASSERT_TRUE(tray) << "the tray window did not open";
    ASSERT_TRUE(pressOnce(ostrel.pid(), "Audio + whole screen")) << names(ostrel.pid());
    // The pointer, which the film draws in, away from the window.
    testsupport::runProcess({"xdotool", "mousemove", "100", "700"});
    std::filesystem::path segment;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& m : stored()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(MeetingStore::defaultRoot() / m.id.uuidString(), ec))
                if (entry.path().extension() == ".mp4") segment = entry.path();
        }
        return !segment.empty() || !ostrel.running();
    })) << "nothing filmed";
    ASSERT_TRUE(ostrel.running());
    EXPECT_TRUE(trayWindow(ostrel.pid())) << "the tray window closed as filming started";
    shootDisplay("program-tray-window-recording");

    // Closed, and opened again while the screen is filmed.
    testsupport::runProcess({"xdotool", "key", "Escape"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !trayWindow(ostrel.pid()); }));
    ASSERT_TRUE(tray = openTrayWindow(ostrel)) << "the tray window did not open again";
    testsupport::runProcess({"xdotool", "mousemove", "100", "700"});
    const auto icon = trayIcon(ostrel.pid());
    // Some seconds of film to look into.
    const Date reopened = std::chrono::system_clock::now();
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::chrono::system_clock::now() - reopened > 4s; }));
    // Quitting saves the recording first, the film included.
    EXPECT_EQ(ostrel.terminate(), 0);
    std::filesystem::path film;
    for (const auto& entry : std::filesystem::directory_iterator(segment.parent_path()))
        if (entry.path().filename() == "meeting.mp4") film = entry.path();
    ASSERT_FALSE(film.empty()) << "no meeting.mp4 beside " << segment;

    // Frames through the whole film, four a second. A film may begin and end on black frames
    // (before the first picture, after the last): the frames that show the other application's
    // window are the ones filmed. In each, every point where the tray window is shows black or the
    // other window (before the window opened), never the window itself; and once it shows black,
    // the other window around it is still seen.
    testsupport::TempDir dir;
    const auto raw = dir / "frames.rgb";
    testsupport::runProcess({"ffmpeg", "-loglevel", "error", "-y", "-i", film.string(), "-vf", "fps=4", "-f", "rawvideo",
                             "-pix_fmt", "rgb24", raw.string()});
    if (auto path = shotPath("program-film-with-tray-window"))
        testsupport::runProcess({"ffmpeg", "-loglevel", "error", "-y", "-sseof", "-2", "-i", film.string(), "-frames:v", "1", *path});
    const std::string pixels = testsupport::readFile(raw);
    constexpr std::size_t frameBytes = 1024 * 768 * 3;
    ASSERT_TRUE(!pixels.empty() && pixels.size() % frameBytes == 0) << "the film is the screen, 1024 by 768";
    auto isRed = [](std::array<int, 3> p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; };
    auto isBlack = [](std::array<int, 3> p) { return std::max({p[0], p[1], p[2]}) <= 40; };
    // Where black meets red the film blends them into dark reds: neither is the window.
    auto isReddish = [](std::array<int, 3> p) { return p[0] > 2 * std::max(p[1], p[2]); };
    const QRect area = tray->frame;
    // The pointer, drawn in the film, rests on the icon for a moment after each click there.
    const QRect pointer = icon ? QRect(icon->frame.center(), QSize(32, 32)) : QRect();
    std::size_t filmed = 0, covered = 0;
    for (std::size_t frame = 0; frame < pixels.size() / frameBytes; ++frame) {
        auto at = [&](int x, int y) {
            const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + frame * frameBytes +
                            (std::size_t(y) * 1024 + x) * 3;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        if (!isRed(at(60, 600))) continue;  // not a filmed picture
        ++filmed;
        int black = 0, seen = 0, leaked = 0;
        for (int y = area.top() + 4; y < area.bottom() - 4; y += 8)
            for (int x = area.left() + 4; x < area.right() - 4; x += 8) {
                if (pointer.contains(x, y)) continue;
                const auto p = at(x, y);
                ++seen;
                if (isBlack(p)) ++black;
                else if (!isReddish(p)) {
                    ++leaked;
                    ADD_FAILURE() << "frame " << frame << " at " << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2];
                }
            }
        EXPECT_GT(seen, 100);
        EXPECT_EQ(leaked, 0) << "frame " << frame << ": " << leaked << " of " << seen
                             << " points show the tray window at " << area.x() << "," << area.y();
        if (black != seen) continue;
        ++covered;
        for (const QPoint around : {QPoint(area.left() - 12, area.center().y()), QPoint(area.center().x(), area.bottom() + 12)})
            EXPECT_TRUE(isRed(at(around.x(), around.y()))) << "frame " << frame << ": the other window is black at "
                                                           << around.x() << "," << around.y();
    }
    EXPECT_GT(filmed, 0u) << "no frame shows another application's window";
    EXPECT_GE(covered, 4u) << "the tray window is black in " << covered << " of " << filmed << " filmed frames";
}

// What the user meets when a peer fails.

// Notes written by a local model server at `server`: "Agreed."
void serveNotes(testsupport::LocalHttpServer& server) {
    server.route("POST", "/chat/completions", [](const testsupport::HttpRequest&) {
        return testsupport::HttpResponse::text(200, "data: {\"choices\":[{\"delta\":{\"content\":\"Agreed.\"}}]}\n");
    });
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"notesMode", "local"}, {"aiProvider", "local"}, {"localServer", server.baseUrl()}, {"localModel", "llama3"}})
        platform::defaults::UserDefaults::standard()->set(key, value);
}

// A receiver that keeps failing holds its delivery through minutes of waits between attempts. On
// a machine that gives the program one core, a call that starts meanwhile is recorded at once all
// the same.
TEST_F(Program, AFailingWebhookDoesNotHoldUpTheNextRecording) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    // Notes from a local model server, then their delivery to a receiver that is down.
    testsupport::LocalHttpServer server;
    serveNotes(server);
    std::atomic<int> attempts{0};
    server.route("POST", "/hook", [&](const testsupport::HttpRequest&) {
        ++attempts;
        return testsupport::HttpResponse::text(503, "down for maintenance");
    });
    Meeting meeting = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::transcribed);
    meeting.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Ana", "Shall we begin?"});
    MeetingStore(MeetingStore::defaultRoot()).save(meeting);
    {
        IntegrationStore store;
        Integration hook = store.add();
        hook.name = "Receiver";
        hook.url = server.baseUrl() + "/hook";
        store.setIntegrations({hook});
    }

    Ostrel ostrel(withSound(sound), {"/usr/bin/taskset", "-c", "0"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Budget review") || !ostrel.running(); }))
        << names(ostrel.pid());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Write notes in English") || !ostrel.running(); }))
        << names(ostrel.pid());
    ASSERT_TRUE(testsupport::waitUntil([&] { return attempts > 0 || !ostrel.running(); })) << names(ostrel.pid());

    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio only") || !ostrel.running(); }));
    // The call's sound reaches a track.
    auto capturing = [] {
        for (const auto& m : stored()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(MeetingStore::defaultRoot() / m.id.uuidString(), ec))
                if (entry.path().extension() == ".m4a" && entry.file_size(ec) > 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return capturing() || !ostrel.running(); }))
        << "nothing recorded after " << attempts << " attempts of the delivery: " << names(ostrel.pid());
    // Quitting saves the recording first, and does not wait for the receiver either.
    EXPECT_EQ(ostrel.terminate(), 0) << attempts << " attempts of the delivery";
}

// Transcriptions in the cloud, through a relay at `relay` that knows the program by `token`.
bool transcribeThrough(testsupport::LocalHttpServer& relay, const std::string& token) {
    auto defaults = platform::defaults::UserDefaults::standard();
    defaults->set("useRelay", true);
    defaults->set("relayURL", relay.baseUrl() + "/relay");
    defaults->set("notesMode", "cloud");
    defaults->set("transcriptionProvider", "elevenLabs");
    return bool(platform::secrets::LibsecretStore(busName).write("relay-device-token", token));
}
constexpr const char* relayTranscriptions = "/relay/v1/elevenlabs/speech-to-text";

// A recorded meeting with two seconds of a tone as its call's track.
Meeting meetingWithTrack(MeetingStore& store) {
    Meeting meeting = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::recorded);
    meeting.systemAudioFile = "system.wav";
    store.save(meeting);  // makes its folder
    testsupport::makeTone(store.folder(meeting.id) / "system.wav", 440, 2);
    return meeting;
}

// A relay transcription of one line: "Hello."
testsupport::HttpResponse helloTranscript() {
    return testsupport::HttpResponse::json(
        200, R"({"language_code":"eng","words":[{"text":"Hello.","start":0.1,"end":0.6,"speaker_id":"speaker_0"}]})");
}

// The names of what lies in a meeting's folder.
std::set<std::string> filesOf(const std::filesystem::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename().string());
    return files;
}

// A transcription through the relay that fails in each way a peer can fail: the user reads what
// went wrong, the meeting is back to "recorded" with that text, its track is untouched and no
// leftover file stays beside it, the device token shows nowhere, and Transcribe tries again.
TEST_F(Program, EachFailedTranscriptionIsToldAndCanBeTriedAgain) {
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    const std::string token = "device-token-4f1c9a7e2b";
    testsupport::LocalHttpServer relay;
    ASSERT_TRUE(transcribeThrough(relay, token));
    MeetingStore store(MeetingStore::defaultRoot());
    const Meeting meeting = meetingWithTrack(store);
    const std::string track = testsupport::readFile(store.folder(meeting.id) / "system.wav");

    testsupport::HttpResponse cut;
    cut.contentType = "application/json";
    cut.declaredLength = 1000;
    cut.stream = [](testsupport::HttpSink& sink) { return sink.write(R"({"words":[{"text":"Hel)") && false; };
    const struct Case {
        const char* name;
        testsupport::HttpResponse answer;
        std::string shown;
    } cases[] = {
        {"token refused", testsupport::HttpResponse::json(401, R"({"detail":"bad token )" + token + R"("})"),
         "Transcription failed: this computer's access has been revoked or has expired."},
        {"rate limited", testsupport::HttpResponse::text(429, "slow down " + token),
         "Transcription failed: HTTP 429 slow down [redacted]"},
        // (An answer that looks like markup shows as written, not drawn as markup.)
        {"server error", testsupport::HttpResponse::text(500, "<b>upstream</b> unavailable"),
         "Transcription failed: HTTP 500 <b>upstream</b> unavailable"},
        {"not JSON", testsupport::HttpResponse::text(200, "<html>sign in to the network</html>", "text/html"),
         "The data couldn't be read because it isn't in the correct format."},
        {"cut short", cut, "The network connection was lost."},
    };
    const std::string path = relayTranscriptions;
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = relay.requests().size();
        relay.scriptNext("POST", path, c.answer);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            for (const auto& m : stored())
                if (m.status == MeetingStatus::recorded && m.errorMessage == c.shown && relay.requests().size() > before)
                    return true;
            return !ostrel.running();
        })) << (stored().empty() ? std::string("no meeting") : stored()[0].errorMessage.value_or("no error"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), c.shown) || !ostrel.running(); }))
            << names(ostrel.pid());
        EXPECT_EQ(names(ostrel.pid()).find(token), std::string::npos);
        EXPECT_EQ(testsupport::readFile(store.folder(meeting.id) / "system.wav"), track);
        EXPECT_EQ(filesOf(store.folder(meeting.id)), (std::set<std::string>{"meeting.json", "system.wav"}));
    }
    relay.scriptNext("POST", path, helloTranscript());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return (!stored().empty() && !stored()[0].transcript.empty()) || !ostrel.running();
    }));
    // The transcript is built when its tab shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcript") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Hello.") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].transcript.size(), 1u);
    EXPECT_EQ(testsupport::readFile(MeetingStore::defaultRoot() / meeting.id.uuidString() / "meeting.json").find(token),
              std::string::npos);
}

// Notes written for a meeting whose folder the program may not write: the user is told that they
// were not saved, instead of reading notes that are gone at the next start.
TEST_F(Program, NotesThatCannotBeSavedAreToldAsSuch) {
    testsupport::LocalHttpServer server;
    serveNotes(server);
    Meeting meeting = finishedMeeting("Budget review", 1h, 30min, MeetingStatus::transcribed);
    meeting.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Ana", "Shall we begin?"});
    MeetingStore(MeetingStore::defaultRoot()).save(meeting);
    const auto folder = MeetingStore::defaultRoot() / meeting.id.uuidString();
    const std::string record = testsupport::readFile(folder / "meeting.json");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root writes any folder: the program then runs without the power that lets it.
    std::vector<std::string> launcher;
    if (::geteuid() == 0) launcher = {"/usr/bin/setpriv", "--bounding-set=-dac_override", "--"};

    Ostrel ostrel({}, launcher);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Write notes in English") || !ostrel.running(); }));
    const std::string told = "Could not save \"Budget review\": Permission denied";
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), told) || !ostrel.running(); })) << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(testsupport::readFile(folder / "meeting.json"), record);
}

// The program killed while the relay works on a transcription: at the next start the meeting reads
// "recorded" again with its track, nothing of the cut transcription is left beside it, and
// Transcribe goes through.
TEST_F(Program, AfterACrashMidTranscriptionTheMeetingCanBeTranscribed) {
    auto& secrets = platform::secrets::PrivateSecretService::sharedOn(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(secrets.ok()) << secrets.error();
    testsupport::LocalHttpServer relay;
    ASSERT_TRUE(transcribeThrough(relay, "device-token-77d0e5"));
    std::atomic<bool> held{false}, release{false};
    relay.route("POST", relayTranscriptions, [&](const testsupport::HttpRequest&) {
        held = true;
        testsupport::waitUntil([&] { return release.load(); });
        return helloTranscript();
    });
    MeetingStore store(MeetingStore::defaultRoot());
    const Meeting meeting = meetingWithTrack(store);
    testsupport::writeFile(store.folder(meeting.id) / "agenda.txt", "the user's own");
    {
        Ostrel ostrel;
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
        ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return held.load() || !ostrel.running(); })) << names(ostrel.pid());
        ostrel.killHard();
    }
    release = true;
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].status, MeetingStatus::transcribing) << "as the crash left it";
    EXPECT_TRUE(filesOf(store.folder(meeting.id)).count("call-speech.m4a")) << "the crash left the speech-only copy";

    relay.scriptNext("POST", relayTranscriptions, helloTranscript());
    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Budget review"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not transcribed") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_FALSE(shows(ostrel.pid(), "Transcribing"));
    // The start cleared what the cut-short transcription left, and only that.
    EXPECT_EQ(filesOf(store.folder(meeting.id)), (std::set<std::string>{"agenda.txt", "meeting.json", "system.wav"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcribe") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return (!stored().empty() && !stored()[0].transcript.empty()) || !ostrel.running();
    }));
    // The transcript is built when its tab shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcript") || !ostrel.running(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return onScreen(ostrel.pid(), "Hello.") || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
    EXPECT_EQ(filesOf(store.folder(meeting.id)), (std::set<std::string>{"agenda.txt", "meeting.json", "system.wav"}));
    EXPECT_EQ(stored()[0].transcript.size(), 1u);
}

// What a user hears: a known sound, a steady tone with short bursts of another frequency, measured
// where it comes out.
namespace heard {

constexpr int rate = 48000;
constexpr double toneHz = 440, toneLevel = 0.15;   // throughout each playing
constexpr double burstHz = 2000, burstLevel = 0.2;  // 40 ms, every second from 1 s on
constexpr double played = 4;                        // seconds of each playing

// A 48 kHz stereo float WAV of the tone with its bursts, the same on both channels.
void writeStimulus(const std::filesystem::path& path) {
    std::vector<float> mono(std::size_t(played * rate));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / rate, inBurst = t - std::floor(t);
        double v = toneLevel * std::sin(2 * M_PI * toneHz * t);
        if (t >= 1 && inBurst < 0.04) v += burstLevel * std::sin(2 * M_PI * burstHz * inBurst);
        mono[i] = float(v);
    }
    std::string out = "RIFF";
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = std::uint32_t(mono.size() * 2 * sizeof(float));
    u32(36 + bytes);
    out += "WAVEfmt ";
    u32(16), u16(3), u16(2), u32(rate), u32(rate * 8), u16(8), u16(32);
    out += "data";
    u32(bytes);
    for (float v : mono) out.append(reinterpret_cast<const char*>(&v), 4).append(reinterpret_cast<const char*>(&v), 4);
    std::ofstream(path, std::ios::binary) << out;
}

// Sound as heard (its rate and channels), with the first channel's samples.
struct Decoded {
    int sampleRate = 0, channels = 0;
    std::vector<float> x;
    double seconds() const { return double(x.size()) / sampleRate; }
};

// Amplitude and phase of `hz` over `n` samples from `at`, against a reference that runs on the
// sample index (a steady tone keeps its phase).
std::complex<double> component(const Decoded& d, double hz, std::size_t at, std::size_t n) {
    std::complex<double> sum = 0;
    for (std::size_t i = at; i < at + n && i < d.x.size(); ++i)
        sum += double(d.x[i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / d.sampleRate);
    return sum * (2.0 / double(n));
}

// File times where a burst (of `hz`) begins, to the millisecond: the middle of the first 4 ms
// window in which that frequency rises through half the burst's level.
std::vector<double> onsets(const Decoded& d, double hz = burstHz) {
    std::vector<double> out;
    const std::size_t n = std::size_t(d.sampleRate) / 250, hop = std::size_t(d.sampleRate) / 1000;
    bool in = false;
    for (std::size_t at = 0; at + n <= d.x.size(); at += hop) {
        const double a = std::abs(component(d, hz, at, n));
        if (!in && a > burstLevel / 2) out.push_back(double(at + n / 2) / d.sampleRate);
        in = a > (in ? burstLevel / 4 : burstLevel / 2);
    }
    return out;
}

// The tone between `from` and `to` (file times): its median level, and where it breaks (its
// phase over 10-cycle windows jumps by more than 0.3 rad, or it is missing).
struct Tone {
    double level = 0;
    std::vector<double> breaks;
};
Tone tone(const Decoded& d, double from, double to) {
    Tone r;
    const std::size_t n = std::size_t(10.0 * d.sampleRate / toneHz), hop = std::size_t(d.sampleRate) / 200;
    std::vector<double> levels;
    std::optional<double> previous;
    for (auto at = std::size_t(from * d.sampleRate); at + n <= d.x.size() && double(at + n) / d.sampleRate < to; at += hop) {
        const auto c = component(d, toneHz, at, n);
        levels.push_back(std::abs(c));
        if (std::abs(c) < toneLevel / 3 || (previous && std::abs(std::remainder(std::arg(c) - *previous, 2 * M_PI)) > 0.3))
            r.breaks.push_back(double(at) / d.sampleRate);
        previous = std::arg(c);
    }
    if (!levels.empty()) {
        std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
        r.level = levels[levels.size() / 2];
    }
    return r;
}

// The largest departure from a pure tone between `from` and `to`, away from the bursts: a sine
// obeys x[n] = 2 cos(w) x[n-1] - x[n-2], so what is left is coding noise, and a click or a lost
// sample stands out of it. Its size and time.
std::pair<double, double> click(const Decoded& d, const std::vector<double>& bursts, double from, double to) {
    const double k = 2 * std::cos(2 * M_PI * toneHz / d.sampleRate);
    std::pair<double, double> worst{0, 0};
    for (auto n = std::size_t(from * d.sampleRate); n < d.x.size() && double(n) / d.sampleRate < to; ++n) {
        const double t = double(n) / d.sampleRate;
        if (std::any_of(bursts.begin(), bursts.end(), [&](double b) { return t > b - 0.06 && t < b + 0.1; })) continue;
        worst = std::max(worst, {std::abs(d.x[n] - k * d.x[n - 1] + d.x[n - 2]), t});
    }
    return worst;
}

double peak(const Decoded& d) {
    double p = 0;
    for (float v : d.x) p = std::max(p, double(std::abs(v)));
    return p;
}

}  // namespace heard

// The player, heard at the default output: the two tracks of an audio meeting sound together at
// their offsets, the microphone's bursts a quarter second before the system's, and the tone runs
// at its level without a break or a click.
TEST_F(Program, ThePlayerSoundsBothTracksInStepAtTheirLevel) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    constexpr double micOffset = 0.25, micHz = 3000;
    {
        MeetingStore store(MeetingStore::defaultRoot());
        Meeting m = finishedMeeting("Design review", 2h, 4s, MeetingStatus::transcribed);
        m.systemAudioFile = "system.wav";
        m.micAudioFile = "mic.wav";
        m.micAudioOffset = micOffset;
        m.transcript.push_back(TranscriptSegment{UUID(), 0, 2, "Ana", "Let us look at the drafts."});
        std::filesystem::create_directories(store.folder(m.id));
        heard::writeStimulus(store.folder(m.id) / "system.wav");
        // Bursts of their own frequency at 0.5, 1.5 and 2.5 s of the file: on the meeting's time
        // line a quarter second before the system's at 1, 2 and 3 s.
        std::vector<float> mic(std::size_t((heard::played - micOffset) * heard::rate));
        for (std::size_t i = 0; i < mic.size(); ++i) {
            const double t = double(i) / heard::rate + 0.5, in = t - std::floor(t);
            if (t >= 1 && t < heard::played && in < 0.04) mic[i] = float(heard::burstLevel * std::sin(2 * M_PI * micHz * in));
        }
        testsupport::writeFloatWav(store.folder(m.id) / "mic.wav", heard::rate, mic);
        store.save(m);
    }
    testsupport::TempDir scratch("heard");
    const auto raw = scratch.path() / "heard.f32";
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Open library") || !ostrel.running(); }));
    ASSERT_TRUE(press(ostrel.pid(), "Design review"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Transcript") || !ostrel.running(); }));
    // What the output's monitor has heard so far.
    auto heardSoFar = [&] {
        heard::Decoded d{heard::rate, 1, {}};
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        d.x.resize(bytes.size() / sizeof(float));
        std::memcpy(d.x.data(), bytes.data(), d.x.size() * sizeof(float));
        return d;
    };
    {
        testsupport::ChildProcess record({"parecord", "-d", "speakers.monitor", "--raw", "--format=float32le",
                                          "--rate=48000", "--channels=1", raw.string()});
        ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Play") || !ostrel.running(); }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "00:00:04 / 00:00:04") || !ostrel.running(); }))
            << names(ostrel.pid());
        // Until the recording reaches past the sound's end: a second after its last burst.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const auto d = heardSoFar();
            const auto bursts = heard::onsets(d, heard::burstHz);
            return bursts.size() == 3 && d.seconds() > bursts.back() + 1.0;
        }));
    }
    EXPECT_EQ(ostrel.terminate(), 0);
    const heard::Decoded d = heardSoFar();

    const auto system = heard::onsets(d, heard::burstHz), mic = heard::onsets(d, micHz);
    ASSERT_EQ(system.size(), 3u);
    ASSERT_EQ(mic.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(system[i] - mic[i], micOffset, 0.002) << "burst " << i;
        if (i) {
            EXPECT_NEAR(system[i] - system[i - 1], 1.0, 0.002) << "burst " << i;
        }
    }
    std::vector<double> bursts = system;
    bursts.insert(bursts.end(), mic.begin(), mic.end());
    // Up to the recording's last moments (the output's monitor wakes up late and misses the first).
    const double from = std::max(0.05, system[0] - 0.9), to = system[2] + 0.95;
    const auto t = heard::tone(d, from, to);
    EXPECT_TRUE(t.breaks.empty()) << t.breaks.size() << " breaks, the first at " << t.breaks.front() << " s";
    EXPECT_NEAR(t.level, heard::toneLevel, 0.0075);
    const auto [size, at] = heard::click(d, bursts, from, to);
    EXPECT_LT(size, 0.002) << "at " << at << " s";
    EXPECT_LT(heard::peak(d), 0.99);
}

// A script in other scripts, started from the menu bar, closed with the global hot key, and the
// library as it was after a quit and a new start.
TEST_F(Program, AScriptInOtherScriptsIsPromptedClosedByItsHotKeyAndKeptAcrossARestart) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    const auto data = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trelisk";
    std::filesystem::create_directories(data);
    const std::string library = R"([{"id": "0B9E5C5A-7A41-4C62-9F1E-3C2D1A0B9E5C", "title": "Приветствие",
        "text": "Доброе утро, коллеги.\n\n会議を始めましょう。\n\nمرحبا بالجميع", "updatedAt": "2026-01-05T09:00:00Z"}])";
    std::ofstream(data / "scripts.json") << library;

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Ostrel ostrel;
        ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Start") || !ostrel.running(); }));
        ASSERT_TRUE(press(ostrel.pid(), "Start"));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            testsupport::runProcess({"xdotool", "key", "Down", "Return"});
            return shows(ostrel.pid(), "Hide") || !ostrel.running();
        })) << names(ostrel.pid());
        if (run == 0) {
            std::this_thread::sleep_for(1s);  // for the picture only: the panel has faded in
            shootDisplay("program-prompter-other-scripts");
            // The line forward key, to the right-to-left line.
            for (int i = 0; i < 4; ++i) testsupport::runProcess({"xdotool", "key", "ctrl+alt+Right"});
            std::this_thread::sleep_for(1s);  // for the picture only: the line has moved
            shootDisplay("program-prompter-other-scripts-arabic");
        }
        EXPECT_TRUE(testsupport::waitUntil([&] {
            testsupport::runProcess({"xdotool", "key", "ctrl+alt+x"});
            return !shows(ostrel.pid(), "Hide") || !ostrel.running();
        }, 20s)) << "the close key did not close the prompter: " << names(ostrel.pid());
        EXPECT_TRUE(shows(ostrel.pid(), "Start"));
        EXPECT_EQ(ostrel.terminate(), 0);
        // Starting and closing a script changes nothing in the library.
        EXPECT_EQ(testsupport::readFile(data / "scripts.json"), library);
    }
}

// A call in a browser tab as a user lives it: the browser takes the microphone for a Google Meet
// tab, the program waits for the join in standby, records the call, and saves it when the call
// ends. The browser shows no leave control to the join check, so the recording leaves standby
// once the wait for the join runs out.
class BrowserCall {
public:
    // Chrome with one open tab, a Meet call titled `title`.
    explicit BrowserCall(const std::string& title) {
        const auto sessions = chrome() / "Default/Sessions";
        std::filesystem::create_directories(sessions);
        ostrel::testing::SessionFile file;
        file.tabInWindow(1, 1, 0)
            .navigation(1, 0, "https://meet.google.com/abc-defg-hij", std::u16string(title.begin(), title.end()))
            .selected(1, 0);
        std::ofstream(sessions / "Session_1", std::ios::binary) << file.bytes();
    }
    ~BrowserCall() {
        mic_.reset();
        std::error_code ec;
        std::filesystem::remove_all(chrome(), ec);
    }
    // The browser takes the microphone, or lets it go.
    void takeMicrophone(platform::audio::testing::PrivateSoundServer& sound) {
        mic_ = std::make_unique<platform::audio::testing::RecordingClient>(platform::audio::testing::RecordingClient::Options{
            .server = sound.address(),
            .properties = {{"application.process.binary", "google-chrome"}, {"application.process.id", "0"}}});
    }
    void leave() { mic_.reset(); }

private:
    static std::filesystem::path chrome() { return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "google-chrome"; }
    std::unique_ptr<platform::audio::testing::RecordingClient> mic_;
};

constexpr const char* readyText = "Ready: recording starts when you join";
// The detected call's row, behind its symbol.
const std::regex meetInProgress(".*Google Meet call in progress");

// A moment as a meeting's record keeps it: to the whole second, fractions dropped. A recording
// started in the same second as a moment taken here reads as started before it.
std::chrono::system_clock::time_point asStored(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

// The one meeting on disk with `status`, once there is exactly one.
std::optional<Meeting> onlyMeeting(const std::vector<Meeting>& all, MeetingStatus status) {
    if (all.size() == 1 && all[0].status == status) return all[0];
    return std::nullopt;
}

TEST_F(Program, ACallInABrowserTabIsRecordedFromTheJoinToItsEnd) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    BrowserCall call("Weekly sync");
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }));

    const auto opened = std::chrono::system_clock::now();
    call.takeMicrophone(sound);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), readyText) || !ostrel.running(); }))
        << names(ostrel.pid());
    auto waiting = stored();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].title, "Weekly sync");
    EXPECT_EQ(waiting[0].status, MeetingStatus::recording);

    ASSERT_TRUE(testsupport::waitUntil([&] {
        return (!shows(ostrel.pid(), readyText) && shows(ostrel.pid(), "Stop recording")) || !ostrel.running();
    })) << names(ostrel.pid());
    const auto joined = std::chrono::system_clock::now();
    EXPECT_TRUE(shows(ostrel.pid(), "Weekly sync")) << names(ostrel.pid());

    call.leave();
    const auto left = std::chrono::system_clock::now();
    std::optional<Meeting> saved;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return (saved = onlyMeeting(stored(), MeetingStatus::recorded)) || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_EQ(saved->title, "Weekly sync");
    EXPECT_EQ(saved->platform, Platform::meet);
    EXPECT_EQ(saved->joinURL, std::optional<std::string>("https://meet.google.com/abc-defg-hij"));
    // No join was seen, only waited for: the waiting screen stays part of the meeting.
    EXPECT_GE(saved->startedAt, asStored(opened));
    EXPECT_LT(saved->startedAt, joined);
    ASSERT_TRUE(saved->endedAt);
    EXPECT_GE(*saved->endedAt, asStored(left));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return (shows(ostrel.pid(), "Not recording") && shows(ostrel.pid(), "Last: Weekly sync")) || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_TRUE(nameMatching(ostrel.pid(), meetInProgress).empty()) << names(ostrel.pid());
    EXPECT_EQ(ostrel.terminate(), 0);
}

TEST_F(Program, ACallLeftBeforeTheJoinLeavesNoMeeting) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    BrowserCall call("Weekly sync");
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }));
    call.takeMicrophone(sound);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), readyText) || !ostrel.running(); }))
        << names(ostrel.pid());
    ASSERT_EQ(stored().size(), 1u);
    call.leave();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return (stored().empty() && shows(ostrel.pid(), "Not recording") && !shows(ostrel.pid(), readyText)) ||
               !ostrel.running();
    })) << stored().size() << " meetings; " << names(ostrel.pid());
    EXPECT_FALSE(shows(ostrel.pid(), "Last: Weekly sync"));
    EXPECT_EQ(ostrel.terminate(), 0);
}

TEST_F(Program, WithoutAutomaticRecordingACallIsOnlyShown) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    platform::defaults::UserDefaults::standard()->set("autoRecord", false);
    struct Restore {
        ~Restore() { platform::defaults::UserDefaults::standard()->set("autoRecord", true); }
    } restore;
    BrowserCall call("Weekly sync");
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }));
    call.takeMicrophone(sound);
    // Past the wait for the join, the call is shown and nothing is recorded.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !nameMatching(ostrel.pid(), meetInProgress).empty() || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(shows(ostrel.pid(), readyText));
    call.leave();
    EXPECT_TRUE(testsupport::waitUntil([&] { return nameMatching(ostrel.pid(), meetInProgress).empty() || !ostrel.running(); }))
        << names(ostrel.pid());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(ostrel.terminate(), 0);
}


// An iCalendar time in UTC, as "20261218T103000Z".
std::string icsTime(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// A call that comes right after the start, while the desktop's calendar data server may still be
// starting: the invite of the configured calendar file names it all the same.
TEST_F(Program, ACallWithAnInviteTakesTheInvitesTitle) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    testsupport::TempDir calendars;
    const auto now = std::chrono::system_clock::now();
    testsupport::writeFile(calendars / "work.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:planning@example.com\r\nDTSTART:" +
                               icsTime(now - 2min) + "\r\nDTEND:" + icsTime(now + 28min) +
                               "\r\nSUMMARY:Quarterly planning\r\nLOCATION:https://meet.google.com/xyz-abcd-efg\r\n"
                               "END:VEVENT\r\nEND:VCALENDAR\r\n");
    platform::defaults::UserDefaults::standard()->set("calendarSources",
                                                      nlohmann::json::array({(calendars / "work.ics").string()}));
    struct Restore {
        ~Restore() { platform::defaults::UserDefaults::standard()->remove("calendarSources"); }
    } restore;
    BrowserCall call("Weekly sync");
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }));
    call.takeMicrophone(sound);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), readyText) || !ostrel.running(); }))
        << names(ostrel.pid());
    auto waiting = stored();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].title, "Quarterly planning");
    EXPECT_EQ(waiting[0].joinURL, std::optional<std::string>("https://meet.google.com/xyz-abcd-efg"));
    ASSERT_TRUE(waiting[0].eventStart);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(*waiting[0].eventStart),
              std::chrono::floor<std::chrono::seconds>(now - 2min));
    EXPECT_TRUE(shows(ostrel.pid(), "Quarterly planning")) << names(ostrel.pid());
    call.leave();
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored().empty() || !ostrel.running(); }));
    EXPECT_EQ(ostrel.terminate(), 0);
}

// What a recording holds, heard. The known sound plays twice on the default output while a
// recording made through the program runs, with a pause between, and the microphone recorded is
// that output's monitor: both tracks hear the very same samples, so any step between them is the
// program's own. The saved tracks and the exported mix are then decoded and measured.
namespace heard {

// A file as stored (its own rate and channels), with the first channel's samples.
Decoded decode(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const auto wav = scratch / (file.filename().string() + ".wav");
    testsupport::ffmpeg({"-i", file.string(), "-c:a", "pcm_f32le", wav.string()});
    const auto w = testsupport::readWav(wav);
    Decoded d{w.sampleRate, w.channels, {}};
    for (std::size_t i = 0; i < w.samples.size(); i += std::size_t(w.channels)) d.x.push_back(w.samples[i]);
    return d;
}

}  // namespace heard

TEST_F(Program, WhatARecordingHoldsIsWhatPlayedInStepOnBothTracksAndInTheExport) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    ASSERT_EQ(testsupport::runProcess({"pactl", "set-default-source", "speakers.monitor"}).exitCode, 0);
    struct Restore {
        ~Restore() {
            testsupport::runProcess({"pactl", "set-default-source", "microphone"});
            platform::defaults::UserDefaults::standard()->remove("micMode");
        }
    } restore;
    testsupport::TempDir scratch("heard");
    heard::writeStimulus(scratch.path() / "played.wav");

    // Without cleaning the microphone track holds what was played; cleaned, the tone (steady, so
    // taken for noise) is removed, and the bursts must stay where they were.
    for (const std::string mode : {"off", "room"}) {
        SCOPED_TRACE("microphone mode " + mode);
        platform::defaults::UserDefaults::standard()->set("micMode", mode);
        std::filesystem::remove_all(MeetingStore::defaultRoot());
        Meeting meeting;
        double atLeast = 0, atMost = 0;  // how long the recording ran, as the test saw it
        {
            Ostrel ostrel(withSound(sound));
            ASSERT_TRUE(testsupport::waitUntil([&] { return pressOnce(ostrel.pid(), "Audio only") || !ostrel.running(); }));
            const auto pressed = std::chrono::steady_clock::now();
            ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Stop recording") || !ostrel.running(); }));
            const auto shown = std::chrono::steady_clock::now();
            // The sound played: two playings, each after a stretch in which the output idles (the
            // stretches are part of what is played, not waits; every check below is held to the
            // times measured here, so a slow machine only lengthens them).
            for (int playing = 0; playing < 2; ++playing) {
                std::this_thread::sleep_for(1500ms);
                ASSERT_EQ(testsupport::runProcess({"paplay", "-d", "speakers", (scratch.path() / "played.wav").string()}).exitCode, 0);
            }
            std::this_thread::sleep_for(500ms);
            const auto stopping = std::chrono::steady_clock::now();
            ASSERT_TRUE(press(ostrel.pid(), "Stop recording"));
            ASSERT_TRUE(testsupport::waitUntil([&] {
                auto all = stored();
                return (all.size() == 1 && all[0].status == MeetingStatus::recorded) || !ostrel.running();
            }));
            atLeast = std::chrono::duration<double>(stopping - shown).count();
            atMost = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
            meeting = stored().at(0);
            EXPECT_EQ(ostrel.terminate(), 0);
        }
        ASSERT_TRUE(meeting.systemAudioFile && meeting.micAudioFile);
        const auto folder = MeetingStore(MeetingStore::defaultRoot()).folder(meeting.id);
        const auto exported = scratch.path() / ("mix-" + mode + ".m4a");
        ASSERT_EQ(exportRecording(meeting, MeetingStore(MeetingStore::defaultRoot()),
                                  [&](const std::string&, std::string_view) { return exported; }),
                  std::nullopt);
        struct Track {
            std::string name;
            heard::Decoded d;
            double offset;
            int channels;
        };
        std::vector<Track> tracks{{"system", heard::decode(folder / *meeting.systemAudioFile, scratch.path()), meeting.systemAudioOffset, 2},
                                  {"microphone", heard::decode(folder / *meeting.micAudioFile, scratch.path()), meeting.micAudioOffset, 1},
                                  {"export", heard::decode(exported, scratch.path()), 0, 2}};
        // The two tracks summed on the recording's time line, each at the nearest 1/600 s.
        heard::Decoded mix{heard::rate, 2, {}};
        for (std::size_t k : {0u, 1u}) {
            const auto at = std::size_t(std::lround(tracks[k].offset * 600)) * std::size_t(heard::rate / 600);
            if (mix.x.size() < at + tracks[k].d.x.size()) mix.x.resize(at + tracks[k].d.x.size());
            for (std::size_t i = 0; i < tracks[k].d.x.size(); ++i) mix.x[at + i] += tracks[k].d.x[i];
        }
        std::vector<double> reference;  // the system track's bursts on the recording's time line
        for (const auto& [name, d, offset, channels] : tracks) {
            SCOPED_TRACE(name);
            EXPECT_EQ(d.sampleRate, heard::rate);
            EXPECT_EQ(d.channels, channels);
            // It lasts as long as the recording ran, and no longer than the meeting reads (whose
            // end comes once the track is saved and cleaned).
            EXPECT_GT(offset + d.seconds(), atLeast - 0.5);
            EXPECT_LT(offset + d.seconds(), atMost);
            EXPECT_LT(offset + d.seconds(), meetingDuration(meeting, {}) + 1.0);
            EXPECT_LT(heard::peak(d), 0.99);
            // Three bursts a playing, a second apart, and at the same moments on every track: a
            // track is stamped by when its audio reached the program (within a few milliseconds on
            // a busy machine), its bursts are found to the millisecond and the export places a
            // track to 1/600 s. A step a user hears as an echo is 20 ms.
            const auto on = heard::onsets(d);
            ASSERT_EQ(on.size(), 6u);
            for (std::size_t i = 0; i < on.size(); ++i) {
                if (i % 3) {
                    EXPECT_NEAR(on[i] - on[i - 1], 1.0, 0.002) << "burst " << i;
                }
                if (reference.size() == on.size()) {
                    EXPECT_NEAR(on[i] + offset, reference[i], 0.005) << "burst " << i;
                }
            }
            if (reference.empty())
                for (double t : on) reference.push_back(t + offset);
            if (name == "microphone" && mode != "off") continue;
            // The tone runs on unbroken, without a click, through each playing, as loud as played.
            // In the export both tracks sound together, and the sum of two tones depends on a
            // fraction of a millisecond between them: its level is held to that of the two tracks
            // as decoded here, each at full level and placed where the export places it, whatever
            // the step between them.
            for (std::size_t first : {0u, 3u}) {
                const double from = on[first] - 0.9, to = on[first + 2] + 0.9;
                const auto t = heard::tone(d, from, to);
                EXPECT_TRUE(t.breaks.empty()) << t.breaks.size() << " breaks, the first at " << t.breaks.front() << " s";
                EXPECT_NEAR(t.level, name == "export" ? heard::tone(mix, from, to).level : heard::toneLevel, 0.0075);
                const auto [size, at] = heard::click(d, on, from, to);
                EXPECT_LT(size, 0.002) << "at " << at << " s";
            }
        }
    }
}

// A window of another program that lies under the prompter panel: it counts the clicks it gets.
class WindowBelow : public QWidget {
public:
    explicit WindowBelow(const QRect& frame)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colour);
        setPalette(colours);
        setGeometry(frame);
        show();
    }
    static inline const QColor colour{210, 225, 240};
    // Whether the screen shows this window at `at`.
    static bool seenAt(const QPoint& at) {
        return QApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0) == colour;
    }
    // Whether a press at `at` (on the screen) has arrived; the events that came are handled first.
    bool clicked(const QPoint& at) {
        QApplication::processEvents();
        return std::find(clicks_.begin(), clicks_.end(), at) != clicks_.end();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { clicks_.push_back(event->globalPosition().toPoint()); }

private:
    std::vector<QPoint> clicks_;
};

// The prompter panel is larger than its black shape (room for the shadow, and the strip above
// the shape where a browser's tabs lie): a click there goes to the window below, which shows
// there (this desktop has no compositor to draw what the panel leaves transparent), and a click
// on the shape's controls still acts.
TEST_F(Program, ThePrompterPanelTakesClicksOnlyOnItsShape) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    writeOneScript();

    Ostrel ostrel;
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Start") || !ostrel.running(); }));
    // Across the top of the screen, above the program's other windows; the panel comes above it.
    WindowBelow below(QRect(0, 0, QApplication::primaryScreen()->geometry().width(), 240));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return below.windowHandle() && below.windowHandle()->isExposed();
    }));
    ASSERT_TRUE(press(ostrel.pid(), "Start"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::runProcess({"xdotool", "key", "Down", "Return"});
        return shows(ostrel.pid(), "Hide") || !ostrel.running();
    })) << names(ostrel.pid());
    // The panel: the program's window that places itself at the top edge, above the others.
    std::optional<QRect> panel;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& w : windowsOf(ostrel.pid()))
            if (w.overrideRedirect && w.frame.top() == 0 && w.frame.height() > 150 && w.frame.height() < 240) panel = w.frame;
        return panel.has_value();
    }));
    // The open shape: 36 points in from the panel's sides and bottom, 34 below its top edge.
    const QRect shape = panel->adjusted(36, 34, -36, -36);

    const QPoint borders[] = {panel->topLeft() + QPoint(4, 4), QPoint(shape.center().x(), panel->top() + 8),
                              QPoint(panel->left() + 8, shape.center().y()), QPoint(shape.center().x(), panel->bottom() - 6)};
    for (const QPoint& at : borders) {
        SCOPED_TRACE(::testing::Message() << at.x() << "," << at.y());
        EXPECT_TRUE(testsupport::waitUntil([&] {
            testsupport::runProcess({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
            return below.clicked(at);
        })) << "the panel took a click outside its shape";
        EXPECT_TRUE(WindowBelow::seenAt(at)) << "the panel hides the window below outside its shape";
    }
    shootDisplay("program-prompter-over-a-window");

    // The close button, at the right end of the control bar, closes the prompter.
    const QPoint close(shape.right() - 36, shape.bottom() - 20);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        testsupport::runProcess({"xdotool", "mousemove", std::to_string(close.x()), std::to_string(close.y()), "click", "1"});
        return !shows(ostrel.pid(), "Hide") || !ostrel.running();
    })) << "a click on the close button did not close the prompter";
    EXPECT_TRUE(shows(ostrel.pid(), "Start"));
    EXPECT_EQ(ostrel.terminate(), 0);
}

// The meetings on disk titled `title`.
std::vector<Meeting> titled(const std::vector<Meeting>& all, const std::string& title) {
    std::vector<Meeting> out;
    for (const auto& m : all)
        if (m.title == title) out.push_back(m);
    return out;
}

// The user stops the recording on the call's waiting screen; when the wait for the join runs out
// the call goes on unrecorded, and the next call is recorded as usual.
TEST_F(Program, ACallStoppedByHandStaysUnrecordedAndTheNextCallIsRecorded) {
    auto& sound = platform::audio::testing::PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    Ostrel ostrel(withSound(sound));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), "Not recording") || !ostrel.running(); }));
    {
        BrowserCall first("Weekly sync");
        first.takeMicrophone(sound);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shows(ostrel.pid(), readyText) || !ostrel.running(); }))
            << names(ostrel.pid());
        ASSERT_TRUE(press(ostrel.pid(), "Stop recording"));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return onlyMeeting(stored(), MeetingStatus::recorded) || !ostrel.running();
        })) << names(ostrel.pid());
        // Past the wait for the join, the call is shown, not recorded.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return !nameMatching(ostrel.pid(), meetInProgress).empty() || !ostrel.running();
        })) << names(ostrel.pid());
        first.leave();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return (nameMatching(ostrel.pid(), meetInProgress).empty() && shows(ostrel.pid(), "Not recording")) ||
                   !ostrel.running();
        })) << names(ostrel.pid());
    }
    const auto opened = std::chrono::system_clock::now();
    BrowserCall second("Design review");
    second.takeMicrophone(sound);
    // Joined once the recording's clock shows: the waiting screen has no clock.
    const std::regex clock("\\d\\d:\\d\\d:\\d\\d");
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return (titled(stored(), "Design review").size() == 1 && !nameMatching(ostrel.pid(), clock).empty()) ||
               !ostrel.running();
    })) << names(ostrel.pid());
    second.leave();
    std::vector<Meeting> review;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        review = titled(stored(), "Design review");
        return (review.size() == 1 && review[0].status == MeetingStatus::recorded) || !ostrel.running();
    })) << names(ostrel.pid());
    EXPECT_GE(review[0].startedAt, asStored(opened));
    // Nothing else was recorded: the stopped call's one meeting and this one.
    const auto all = stored();
    EXPECT_EQ(all.size(), 2u);
    const auto weekly = titled(all, "Weekly sync");
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_EQ(weekly[0].status, MeetingStatus::recorded);
    EXPECT_LT(weekly[0].startedAt, opened);
    EXPECT_EQ(ostrel.terminate(), 0);
}

}  // namespace
}  // namespace ostrel::ui
