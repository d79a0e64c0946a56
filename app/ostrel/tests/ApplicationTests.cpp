/*
 * Runs the whole application on a private X server, with a temporary meetings folder and a fake
 * recorder, and looks at its windows, its state and the files it leaves. The fixture Running
 * writes three meetings before each of its tests, and services() points the application at them.
 * The fixture's tests end by posting quit() and running the event loop until it returns 0, so each
 * also covers the way out. The tests after them do without the fixture: one checks the choice of
 * what to film, two start the real binary as a process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "app/core/meetings/MeetingStore.h"
#include "app/core/state/StandardServices.h"
#include "app/ostrel/Application.h"
#include "app/ui/detail/MarkdownText.h"
#include "app/ui/detail/MeetingDetailView.h"
#include "app/ui/library/LibraryView.h"
#include "app/ui/shell/MenuBarView.h"
#include "app/ui/shell/TrayShell.h"
#include "app/ui/shell/WindowRegistry.h"
#include "app/ui/testing/WidgetTesting.h"
#include "platform/accessibility/testing/PrivateDesktop.h"
#include "platform/audio/testing/PrivateSoundServer.h"
#include "platform/audio/testing/RecordingClient.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/TempDir.h"

// Handed to posix_spawn, so that the started binary gets this process's environment, where it
// looks for its display.
extern char** environ;

namespace ostrel::ui {
namespace {

using namespace std::chrono_literals;

// As in main(), closing the last window must not end the event loop: exec() should return because
// of quit() and nothing else.
QApplication& app() {
    auto& a = widgettest::testApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
}

using widgettest::saveScreenshot;

// Stands in for the real recorder: it captures nothing, and notes whether it is recording and how
// often it was stopped for the tests to read.
class Recorder : public RecorderControl {
public:
    bool recording = false;
    int stops = 0;
    RecorderStart start(const std::filesystem::path&, const std::optional<CaptureTarget>&) override {
        recording = true;
        return {};
    }
    void startFilming(const CaptureTarget&) override {}
    void stopFilming() override {}
    RecordingResult stop(std::optional<Date>, std::optional<Date>) override {
        std::this_thread::sleep_for(300ms);  // a stop takes its time: quitting must wait for it
        recording = false;
        ++stops;
        // The state is expected to store these names with the meeting; the quit test reads
        // "system.m4a" back from disk.
        return RecordingResult{"system.m4a", "mic.m4a", std::nullopt, 0, 0};
    }
    bool micOnly() const override { return false; }
    void setStreamErrorHandler(std::function<void(const platform::Error&)>) override {}
};

// A private X server and a data folder holding three meetings, the newest with notes.
class Running : public ::testing::Test {
protected:
    void SetUp() override {
        auto& desktop = platform::accessibility::testing::PrivateDesktop::shared();
        ASSERT_TRUE(desktop.ok()) << desktop.error();
        app();
        auto defaults = platform::defaults::UserDefaults::standard();
        // Without this the Application constructor would open the "welcome" window by itself in
        // each test.
        defaults->set("onboarded", true);
        defaults->set("notesMode", "cloud");
        defaults->set("autoTranscribe", false);
        root_ = dir_.path() / "Meetings";
        // This store is gone when SetUp ends. The application opens the same folder with a store
        // of its own, so the meetings reach it through the disk.
        MeetingStore store(root_);
        Date now = std::chrono::system_clock::now();
        const char* titles[] = {"Customer call", "Weekly sync", "Roadmap review"};
        for (int i = 0; i < 3; ++i) {
            Meeting m;
            m.title = titles[i];
            m.platform = Platform::zoom;
            // The start times are 72, 48 and 24 hours ago for i = 0, 1 and 2, so "Roadmap review"
            // is the newest. Each meeting lasts 2710 s, that is 45 minutes 10 seconds.
            m.startedAt = now - std::chrono::hours(72 - 24 * i);
            m.endedAt = m.startedAt + 2710s;
            m.status = MeetingStatus::transcribed;
            m.transcript.push_back(TranscriptSegment{UUID(), 0, 3, "Speaker 1", "Welcome everyone."});
            store.save(m);
        }
        // The front of the list is the newest meeting. Its notes mix headings, bold text, open and
        // ticked tasks and a nested bullet, so that rendering meets each of them.
        store.update(store.meetings().front().id, [](Meeting& m) {
            m.status = MeetingStatus::ready;
            m.summary = "## Summary\nWe agreed to ship the **beta** in June.\n\n## Action items\n"
                        "- [ ] Ana: draft the release notes\n- [x] Bo: book the launch room\n\n## Key points\n"
                        "- Support load is flat\n  - weekends excepted\n";
        });
    }

    // The factories for the scripts and the prompter stay empty, and Application then fills in its
    // own. The fixture must outlive the application, since makeRecorder writes to recorder_.
    AppServices services() {
        AppServices s;
        s.meetingsRoot = root_;
        s.makeIntegrations = [] { return std::make_unique<IntegrationWebhooks>(std::make_unique<IntegrationStore>()); };
        s.makeRecorder = [this] {
            auto r = std::make_unique<Recorder>();
            // Borrowed: the application's state owns the recorder, so recorder_ may be read only
            // while the Application of the test exists, and is null until the factory has run.
            recorder_ = r.get();
            return r;
        };
        return s;
    }

    testsupport::TempDir dir_;
    std::filesystem::path root_;
    Recorder* recorder_ = nullptr;
};

TEST_F(Running, LibraryShowsTheMeetingsAndNotesRenderThenQuitsCleanly) {
    Application ostrel(services());
    // Xvfb has no tray: the menu-bar window is shown as an ordinary window.
    EXPECT_FALSE(ostrel.tray().hasTray());
    ostrel.tray().showWindow();
    auto* last = ostrel.tray().view()->findChild<QLabel*>("lastMeetingText");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text(), "Last: Roadmap review");
    saveScreenshot(*ostrel.tray().window(), "app-tray-popup");

    // The last meeting opens the library on it.
    QTest::mouseClick(last, Qt::LeftButton);
    LibraryView* library = ostrel.library();
    ASSERT_TRUE(library);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(library, 30000));
    EXPECT_EQ(library->windowTitle(), "Ostrel");
    auto* rows = library->list()->model();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Roadmap review");
    EXPECT_EQ(rows->index(2, 0).data(Qt::AccessibleTextRole).toString(), "Customer call");
    ASSERT_TRUE(library->detail()->meeting());
    EXPECT_EQ(library->detail()->meeting()->title, "Roadmap review");
    auto* notes = library->detail()->findChild<MarkdownText*>("notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isVisible());
    QStringList headings;
    for (auto* child : notes->findChildren<QLabel*>())
        if (child->property("markdownKind") == "heading") headings << child->text();
    // Comparing the whole list checks the order of the headings and that there are no others, not
    // just their text.
    EXPECT_EQ(headings, (QStringList{"Summary", "Action items", "Key points"}));
    saveScreenshot(*library, "app-library");

    // A title edited in the detail view reaches the store and the list.
    ostrel.state().store().update(ostrel.state().store().meetings()[1].id, [](Meeting& m) { m.title = "Weekly sync (moved)"; });
    // The store tells its observers before it changes, and Application redraws from a zero timer
    // afterwards. The event loop has to turn for that timer to fire; without the wait the row
    // would still show the old title.
    QTest::qWait(50);
    EXPECT_EQ(rows->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Weekly sync (moved)");

    // Selecting another meeting shows its empty notes state.
    library->list()->selectionModel()->select(rows->index(2, 0), QItemSelectionModel::ClearAndSelect);
    // No wait here: the detail view has to follow the selection at once, within the select() call.
    EXPECT_EQ(library->detail()->meeting()->title, "Customer call");
    saveScreenshot(*library, "app-detail-no-notes");

    // Posted so that it runs inside exec(). A quit made before the loop starts has no effect, and
    // exec() would then not return.
    QTimer::singleShot(0, &ostrel, [&ostrel] { ostrel.quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Running, QuitDuringARecordingSavesTheRecordingFirst) {
    Application ostrel(services());
    ostrel.state().recordNow(CaptureMode::audio);
    // recordNow() may return before the recording has an id, so events are processed until there
    // is one, for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ostrel.state().recordingID().has_value(); }, 5000));
    // Copied now, because the state no longer reports this id once the recording has been saved.
    UUID id = *ostrel.state().recordingID();
    ostrel.tray().showWindow();
    saveScreenshot(*ostrel.tray().window(), "app-tray-popup-recording");

    // Application notices the end of the stop with a 50 ms timer, so the save and the quit that
    // waits for it both need the running loop.
    QTimer::singleShot(0, &ostrel, [&ostrel] { ostrel.quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // Exactly one stop: none would mean the recording was dropped, two that quitting stopped it
    // again. The recorder is still there, as the Application lives to the end of the test.
    EXPECT_EQ(recorder_->stops, 1);
    // What the next start reads: the meeting recorded, with its tracks.
    MeetingStore reread(root_);
    auto it = std::find_if(reread.meetings().begin(), reread.meetings().end(), [&](const Meeting& m) { return m.id == id; });
    ASSERT_NE(it, reread.meetings().end());
    EXPECT_EQ(it->status, MeetingStatus::recorded);
    EXPECT_EQ(it->systemAudioFile, "system.m4a");
    EXPECT_TRUE(it->endedAt);
}

// The application's own detector: a call application that starts recording from the microphone
// on the sound server warms a call, and with "autoRecord" on the state starts recording it.
TEST_F(Running, ACallAppOnTheMicrophoneStartsARecording) {
    using platform::audio::testing::PrivateSoundServer;
    auto& sound = PrivateSoundServer::shared();
    ASSERT_TRUE(sound.ok()) << sound.error();
    platform::defaults::UserDefaults::standard()->set("autoRecord", true);
    AppServices s = services();
    // Just the detector is taken from the standard services, and it listens to the private sound
    // server. The recorder remains the fake one, so the call is really detected but nothing is
    // captured.
    s.makeDetector = standardServices(platform::audio::makePulseSoundServer({.server = sound.address()})).makeDetector;
    Application ostrel(std::move(s));
    // Nothing is recording before the client connects, so the recording found below was started by
    // its call.
    EXPECT_FALSE(ostrel.state().recordingID());

    // Declared after the application and so destroyed before it: the microphone stream lasts
    // through the quit and ends while the application still exists.
    platform::audio::testing::RecordingClient zoom(
        {.server = sound.address(), .properties = {{"application.process.binary", "zoom"}, {"application.process.id", "0"}}});
    // Waits for the call and not just for a recording id, since the checks below read the call's
    // platform and application id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ostrel.state().recordingCall().has_value(); }, 10000))
        << "no recording started for the call";
    EXPECT_TRUE(recorder_->recording);
    EXPECT_TRUE(ostrel.state().recordingWasAutomatic());
    ASSERT_TRUE(ostrel.state().recordingMeeting());
    EXPECT_EQ(ostrel.state().recordingMeeting()->platform, Platform::zoom);
    EXPECT_EQ(ostrel.state().recordingCall()->platform, Platform::zoom);
    // The client gave just the binary name "zoom"; the detector is expected to turn it into this
    // application id.
    EXPECT_EQ(ostrel.state().recordingCall()->appBundleID, "us.zoom.xos");
    ostrel.tray().showWindow();
    saveScreenshot(*ostrel.tray().window(), "app-tray-popup-call");

    QTimer::singleShot(0, &ostrel, [&ostrel] { ostrel.quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// Every window the tray and the library open is the real one, not the placeholder.
TEST_F(Running, WindowsOpenWithTheirContent) {
    Application ostrel(services());
    for (const char* id : {"scripts", "settings", "welcome"}) {
        SCOPED_TRACE(id);
        // "scripts" is registered only when the state holds the scripts and prompter types that
        // Application itself supplies, which is the case here because services() sets neither.
        EXPECT_TRUE(ostrel.windows().hasFactory(id));
        QWidget* w = ostrel.windows().open(id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        EXPECT_FALSE(w->findChild<QLabel*>(QString("placeholder-") + id));
        if (auto* tabs = w->findChild<QTabWidget*>(); tabs && std::string_view(id) == "settings") {
            EXPECT_EQ(tabs->tabText(tabs->count() - 1), "Integrations");
        }
        saveScreenshot(*w, (std::string("app-") + id).c_str());
    }
    QTimer::singleShot(0, &ostrel, [&ostrel] { ostrel.quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// Under a tray host the menu-bar window opens under the tray icon; every window the user meets,
// drawn for a look (OSTREL_SCREENSHOTS).
TEST_F(Running, UnderATrayHostTheWindowsAsTheUserSeesThem) {
    testsupport::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                      "--height", "24", "--transparent", "false"});
    // The host needs time to appear. It is waited for before the application is made, because
    // hasTray() is checked right after construction.
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) << "no tray host";

    // The newest meeting, recorded and translated.
    MeetingStore store(root_);
    // Taken from the store before the application opens the folder, and used further down to
    // select this same meeting in the library.
    const UUID id = store.meetings().front().id;
    std::filesystem::create_directories(root_ / id.uuidString());
    testsupport::makeTone(root_ / id.uuidString() / "system.wav", 440, 4);
    store.update(id, [](Meeting& m) {
        m.systemAudioFile = "system.wav";
        m.transcript = {TranscriptSegment{UUID(), 0, 3, "Ana", "Welcome everyone, let's start with the release."},
                        TranscriptSegment{UUID(), 3, 7, "Bo", "The build passed last night."}};
        // One translated line for each transcript segment, in the same order: two segments, two
        // lines.
        m.translations = {{"French", {"Bienvenue à tous, commençons par la sortie.", "La compilation est passée hier soir."}}};
    });

    Application ostrel(services());
    ASSERT_TRUE(ostrel.tray().hasTray());
    // Opened once the icon is in the tray, as a click on it would. A tray host that announces
    // itself again makes Qt show a new icon window, which closes an open pop-up: open it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ostrel.tray().iconGeometry().isValid(); }, 30000)) << "the icon never reached the tray";
    QWidget* menu = ostrel.tray().window();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!menu->isVisible()) ostrel.tray().showWindow();
        // windowHandle() is null until the widget has a native window, so it is checked before
        // isExposed() is asked.
        return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
    }, 30000));
    saveScreenshot(*ostrel.tray().window(), "app-tray-menu-open");

    // Selected before the window opens, so that the library comes up with this meeting in its
    // detail view.
    ostrel.state().setSelection(id);
    QWidget* library = ostrel.windows().open("library");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library, 30000));
    auto* tabs = ostrel.library()->detail()->findChild<QTabBar*>("tabs");
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(1);
    // Lets the event loop lay out and paint the new page; a picture taken at once could show the
    // old one.
    QTest::qWait(100);
    saveScreenshot(*library, "app-library-transcript");
    tabs->setCurrentIndex(2);
    QTest::qWait(100);
    saveScreenshot(*library, "app-library-translation");

    QWidget* settings = ostrel.windows().open("settings");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, 30000));
    // The settings window is itself the tab widget, so its pages can be stepped through directly.
    auto* pages = qobject_cast<QTabWidget*>(settings);
    ASSERT_TRUE(pages);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QTest::qWait(100);
        // The file name comes from the tab's text in lower case: "Integrations" gives
        // "app-settings-integrations".
        saveScreenshot(*settings, ("app-settings-" + pages->tabText(i).toLower()).toStdString().c_str());
    }
    QWidget* welcome = ostrel.windows().open("welcome");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(welcome, 30000));
    saveScreenshot(*welcome, "app-first-run");

    QTimer::singleShot(0, &ostrel, [&ostrel] { ostrel.quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// What to film is chosen on the desktop's X server; without a screen filming says it cannot.
TEST(Filming, TheWholeScreenOnTheDesktopAndNothingWithoutAScreen) {
    auto& desktop = platform::accessibility::testing::PrivateDesktop::shared();
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    auto screen = std::shared_ptr<platform::screen::Screen>(platform::screen::openX11Screen());
    // With no call to look for, screen mode has to fall back to the whole screen.
    auto target = screenTargetPicker(screen)->choose(std::nullopt, CaptureMode::screen);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->label, "the whole screen");

    // This recorder is given no screen, so startFilming() must throw even though the target above
    // is a real one.
    SoundServerRecorder recorder(nullptr);
    try {
        recorder.startFilming(*target);
        // Reached only when startFilming() returns normally; without this line a missing error
        // would pass unnoticed.
        ADD_FAILURE() << "filmed without a screen";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "Filming is not available on this system.");
    }
}

TEST(Executable, SaysSoInOneLineWithoutADisplay) {
    // These are the three variables haveDisplay() looks at. With any one of them left set, the
    // binary would go on to start Qt.
    auto result = testsupport::runProcess(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", OSTREL_BINARY});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("no display"), std::string::npos) << result.output;
    // One newline means one line in all: main() returns before it creates the QApplication, so Qt
    // has no chance to add messages.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
}

TEST(Executable, StartsOnTheDesktopAndEndsCleanlyWhenTheSessionEnds) {
    auto& desktop = platform::accessibility::testing::PrivateDesktop::shared();
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    platform::defaults::UserDefaults::standard()->set("onboarded", true);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(OSTREL_BINARY), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, OSTREL_BINARY, nullptr, nullptr, argv, environ), 0);
    // Ready once it catches the session's end (a loaded machine may take seconds to load it).
    auto catchesTerminate = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        // SigCgt is a hexadecimal mask of the caught signals, with signal n at bit n - 1. SIGTERM
        // is 15, so bit 14 is tested: 4002 shifted right by 14 gives 1. The substr(7) drops the
        // label, and stoull skips the blank after it.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        // Also the answer when the status file cannot be read. The ull suffix matches the type of
        // the other return, as the lambda's return type is deduced.
        return 0ull;
    };
    int status = 0;
    // Up to 600 rounds of 50 ms, about 30 seconds. With WNOHANG, waitpid() returns 0 while the
    // child runs and its pid once it has ended, so an early end fails at once instead of using up
    // the wait.
    for (int i = 0; i < 600 && !catchesTerminate(); ++i) {
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ostrel ended at start";
        std::this_thread::sleep_for(50ms);
    }
    // main() installs its handlers before it creates the QApplication, so a caught SIGTERM does
    // not yet mean a running application. The extra second gives it time to come up.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ostrel ended at start";
    ::kill(pid, SIGTERM);
    bool ended = false;
    // 400 rounds of 50 ms make the 20 seconds named in the message below. The loop stops as soon
    // as the child is reaped, which leaves that child's exit in status.
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    // A child that hangs is killed and waited for before the assertion fails, so that it does not
    // outlive the test.
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    ASSERT_TRUE(ended) << "ostrel did not end within 20 s";
    // Without a handler SIGTERM would end the process by signal. A normal exit shows that the
    // signal went through the application's own quit.
    ASSERT_TRUE(WIFEXITED(status)) << "ostrel ended by signal " << WTERMSIG(status);
    // main() returns the result of exec(), so 0 here is the event loop's normal end.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ostrel::ui
