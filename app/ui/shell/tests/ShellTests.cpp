/*
 * Drives the real widgets of the tray window with synthetic mouse events, and checks the menu-bar
 * icon and the window registry directly. The fixture holds one set of inputs that the view reads
 * through a lambda, and operations that write back into those same inputs or append a word to a
 * call log. A click thus travels from widget to controller to operation, and shows up either in
 * the log, whose order is compared exactly, or in what the view draws next. The icon test samples
 * single pixels, and the registry test follows a window from opening through closing to being made
 * again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "app/ui/testing/WidgetTesting.h"
#include "app/ui/shell/MenuBarIcon.h"
#include "app/ui/shell/MenuBarView.h"
#include "app/ui/shell/TrayShell.h"
#include "app/ui/shell/WindowRegistry.h"

namespace ostrel::ui {
namespace {

using namespace std::chrono_literals;

// Widgets need a QApplication before the first of them is made, so the fixture's SetUp and the
// tests without a fixture call this first.
QApplication& app() { return widgettest::testApplication(); }

void saveScreenshot(QWidget& w, const char* name) { widgettest::saveScreenshot(w, name); }

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // 754 seconds are 12 minutes 34 seconds, so a recording with this start reads about
        // 00:12:34. A check on the prefix "00:12:" has some 25 seconds to spare before the minute
        // turns.
        Date start = std::chrono::system_clock::now() - 754s;
        for (const char* title : {"Design review", "Weekly sync"}) {
            Meeting m;
            m.title = title;
            m.startedAt = start;
            m.status = MeetingStatus::ready;
            meetings_.push_back(m);
        }
        // One meeting is being recorded and the other is ready, so the last-meeting row has to
        // pass over the first and name "Weekly sync". The second attendee has no name.
        meetings_[0].status = MeetingStatus::recording;
        meetings_[0].attendees = {Attendee{"Ana Silva", std::nullopt}, Attendee{std::nullopt, "bo@example.org"}};
        // A pointer, not a copy: inputs copied out of in_ still read this vector, so a test's
        // later edits to meetings_ show through, and the vector must outlive the shell.
        in_.meetings = &meetings_;
        in_.scriptTitles = {"Product pitch"};
        ops_.isRecording = [this] { return in_.recordingID.has_value(); };
        // The recording is cleared before done runs, and done runs at once. What waits for the
        // stop is therefore logged right after it, within the same click.
        ops_.stopRecording = [this](std::function<void()> done) {
            calls_.push_back("stop");
            in_.recordingID.reset();
            done();
        };
        // Only logs, so the test process survives a click on quit.
        ops_.terminate = [this] { calls_.push_back("terminate"); };
        ops_.clearLastError = [this] { in_.lastError.reset(); };
        // Any id but the second meeting's is logged as "select ?", so a wrong selection fails the
        // comparison of the log.
        ops_.setSelection = [this](UUID id) { calls_.push_back(id == meetings_[1].id ? "select Weekly sync" : "select ?"); };
        ops_.openWindow = [this](std::string_view id) { calls_.push_back("open " + std::string(id)); };
        ops_.setAutoRecord = [this](bool on) { in_.autoRecord = on; };
        ops_.setMicMode = [this](std::string_view raw) { in_.micMode = std::string(raw); };
    }

    std::vector<Meeting> meetings_;
    MenuBarInputs in_;
    MenuBarOperations ops_;
    std::vector<std::string> calls_;
};

TEST_F(MenuBar, RecordingFormAndControls) {
    in_.recordingID = meetings_[0].id;
    in_.missingPermissions = {"Accessibility"};
    in_.lastError = "Ostrel could not find a window to film.";
    in_.now = std::chrono::system_clock::now();
    MenuBarController controller(ops_);
    // Each read stamps the current time on a copy, which lets the clock move. The tests that
    // return in_ as it is have a clock that stands still.
    TrayShell shell([this] { auto in = in_; in.now = std::chrono::system_clock::now(); return in; }, controller);
    shell.showWindow();
    auto* view = shell.view();
    ASSERT_TRUE(view->findChild<QPushButton*>("stopRecording"));
    EXPECT_EQ(view->findChild<QLabel*>("recordingTitle")->text(), "Design review");
    EXPECT_EQ(view->findChild<QLabel*>("lastMeetingText")->text(), "Last: Weekly sync");
    EXPECT_TRUE(view->findChild<QLabel*>("elapsed")->text().startsWith("00:12:"));
    saveScreenshot(*shell.window(), "tray-popup-recording");

    // The clock ticks in place: a press held across ticks is released on the button it began on.
    auto* stop = view->findChild<QPushButton*>("stopRecording");
    // Waits for the elapsed text to change while the button is down. The button must then be the
    // very same object: a replacement would not have seen the press, and the release would make no
    // click.
    const QString before = view->findChild<QLabel*>("elapsed")->text();
    QTest::mousePress(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<QLabel*>("elapsed")->text() != before; }, 10000));
    EXPECT_EQ(view->findChildren<QPushButton*>("stopRecording"), QList<QPushButton*>{stop});
    QTest::mouseRelease(stop, Qt::LeftButton);
    EXPECT_EQ(calls_, std::vector<std::string>{"stop"});
    calls_.clear();
    // The click above cleared the recording. It is put back so that quitting, further down, takes
    // the path that stops first.
    in_.recordingID = meetings_[0].id;

    // Tapping the error clears it.
    QTest::mouseClick(view->findChild<QLabel*>("lastError"), Qt::LeftButton);
    // Clearing the error changes only the inputs; the row goes when the view reads them again.
    // Rows that change bring new widgets, so the checks below look theirs up anew.
    view->refresh();
    EXPECT_FALSE(view->findChild<QLabel*>("lastError"));

    QTest::mouseClick(view->findChild<QLabel*>("lastMeetingText"), Qt::LeftButton);
    EXPECT_EQ(calls_, (std::vector<std::string>{"select Weekly sync", "open library"}));

    // Quitting while recording stops (and saves) the recording, then ends the process.
    calls_.clear();
    QTest::mouseClick(view->findChild<QToolButton*>("quit"), Qt::LeftButton);
    EXPECT_EQ(calls_, (std::vector<std::string>{"stop", "terminate"}));
}

// Long titles and attendee lists keep to their lines in the 300-point window: the last meeting
// to one line, the recorded meeting's title and attendees to two, each ending in "…" where it is
// cut; a screen reader still reads the whole text.
TEST_F(MenuBar, LongTextsKeepToTheirLines) {
    const std::string longTitle =
        "Quarterly roadmap review with the platform, storage and infrastructure teams including the hiring plan "
        "for next year and the budget for the office move";
    meetings_[0].title = longTitle;
    meetings_[1].title = longTitle;
    meetings_[0].attendees.clear();
    for (int i = 0; i < 12; ++i) meetings_[0].attendees.push_back(Attendee{"Attendee number " + std::to_string(i), std::nullopt});
    in_.recordingID = meetings_[0].id;
    in_.now = std::chrono::system_clock::now();
    MenuBarController controller(ops_);
    TrayShell shell([this] { return in_; }, controller);
    shell.showWindow();
    // Lets pending layout events run, so that the widths measured below are final.
    QApplication::processEvents();
    auto* view = shell.view();
    struct Case {
        const char* name;
        int lines;
    };
    // The lines are counted by the newlines in the label's own text, so each break must have been
    // put there by the code that cut it, not by word wrap at paint time. Each line is then
    // measured in the label's font against the room inside it.
    for (const Case c : {Case{"lastMeetingText", 1}, Case{"recordingTitle", 2}, Case{"attendees", 2}}) {
        SCOPED_TRACE(c.name);
        auto* label = view->findChild<QLabel*>(c.name);
        ASSERT_TRUE(label);
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split('\n');
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        for (const auto& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width());
        EXPECT_LE(label->geometry().right(), view->width());
    }
    // The accessible name carries the uncut title, although the visible text ends in an ellipsis.
    EXPECT_EQ(view->findChild<QLabel*>("lastMeetingText")->accessibleName(), QString::fromStdString("Last: " + longTitle));
    saveScreenshot(*shell.window(), "tray-popup-long-texts");
}

TEST_F(MenuBar, NotRecordingFormAndSettings) {
    // No recording id is set here, so the window takes its other form, with the call in progress.
    in_.activeCall = DetectedCall{};
    in_.activeCall->platform = Platform::meet;
    in_.micMode = "room";
    in_.blockedBrowser = "Firefox";
    MenuBarController controller(ops_);
    TrayShell shell([this] { return in_; }, controller);
    shell.showWindow();
    auto* view = shell.view();
    EXPECT_EQ(view->findChild<QLabel*>("callText")->text(), QStringLiteral("\u260E  Google Meet call in progress"));
    EXPECT_TRUE(view->findChild<QPushButton*>("mic-room")->isChecked());
    saveScreenshot(*shell.window(), "tray-popup");

    // The window follows the stored choice by itself: one segment pressed, its description.
    QTest::mouseClick(view->findChild<QPushButton*>("mic-off"), Qt::LeftButton);
    EXPECT_EQ(in_.micMode, "off");
    // Compared as string_view, since == on two plain C strings would compare their addresses.
    for (const char* name : {"mic-justMe", "mic-room", "mic-off"})
        EXPECT_EQ(view->findChild<QPushButton*>(name)->isChecked(), std::string_view(name) == "mic-off") << name;
    EXPECT_EQ(view->findChild<QLabel*>("micDescription")->text(), "Your microphone exactly as it is.");
    // A screen reader presses by toggling, with no click: the choice is stored all the same, and
    // toggling the chosen segment keeps it.
    for (const char* name : {"mic-justMe", "mic-justMe"}) {
        // The first pass moves the choice from off to justMe. The second toggles the segment
        // already chosen, which must stay checked rather than leave the group with none.
        view->findChild<QPushButton*>(name)->toggle();
        EXPECT_EQ(in_.micMode, "justMe");
        for (const char* other : {"mic-justMe", "mic-room", "mic-off"})
            EXPECT_EQ(view->findChild<QPushButton*>(other)->isChecked(), std::string_view(other) == "mic-justMe") << other;
    }
    view->findChild<QCheckBox*>("autoRecord")->click();
    EXPECT_FALSE(in_.autoRecord);

    in_.micMode = "loud";  // none of the three: no segment chosen, the first one's description
    // The mode was changed behind the view's back, not through one of its buttons, so it has to be
    // told to read the inputs again.
    view->refresh();
    for (const char* name : {"mic-justMe", "mic-room", "mic-off"})
        EXPECT_FALSE(view->findChild<QPushButton*>(name)->isChecked()) << name;
    EXPECT_EQ(view->findChild<QLabel*>("micDescription")->text(),
              "Removes background noise and quieter voices further away.");

    QTest::mouseClick(view->findChild<QToolButton*>("quit"), Qt::LeftButton);
    // With no recording running, quitting goes straight to terminate and no "stop" is logged.
    EXPECT_EQ(calls_, (std::vector<std::string>{"terminate"}));
}

TEST(MenuBarIcon, DotOnlyWhileRecording) {
    app();
    // Samples one pixel towards the lower right of a 32-pixel icon, a spot the dot covers when
    // drawn and that stays fully transparent otherwise.
    auto dot = [](bool recording, bool standby) {
        return menuBarPixmap(recording, standby, 32, Qt::black).toImage().pixelColor(26, 26);
    };
    EXPECT_EQ(dot(false, false).alpha(), 0);
    EXPECT_EQ(dot(false, true).alpha(), 0);  // standby alone draws no dot
    // While recording, standby picks the colour: orange with it, green without.
    EXPECT_EQ(dot(true, true), QColor(0xff, 0x95, 0x00));
    EXPECT_EQ(dot(true, false), QColor(0x28, 0xcd, 0x41));
    // A mask icon may be recoloured by the platform to suit its bar. The recording icon must not
    // be one, or its dot would lose its colour.
    EXPECT_TRUE(menuBarIcon(false, false).isMask());
    EXPECT_FALSE(menuBarIcon(true, false).isMask());
    // Three 64-pixel icons side by side on white, for looking at: idle, recording on standby,
    // recording.
    QImage strip(3 * 64, 64, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    p.drawPixmap(0, 0, menuBarPixmap(false, false, 64, Qt::black));
    p.drawPixmap(64, 0, menuBarPixmap(true, true, 64, Qt::black));
    p.drawPixmap(128, 0, menuBarPixmap(true, false, 64, Qt::black));
    // The painter must let go of the image before it is saved.
    p.end();
    QDir().mkpath(qEnvironmentVariable("OSTREL_SCREENSHOTS", "screenshots"));
    strip.save(qEnvironmentVariable("OSTREL_SCREENSHOTS", "screenshots") + "/tray-icons.png");
}

TEST(WindowRegistry, PlaceholderUntilRegisteredThenOneWindowPerId) {
    app();
    WindowRegistry registry;
    // No factory is registered for this id, so the content is the placeholder, while the title
    // still comes from the registry's own table.
    QWidget* scripts = registry.open("scripts");
    EXPECT_EQ(scripts->windowTitle(), "Teleprompter");
    EXPECT_TRUE(scripts->findChild<QLabel*>("placeholder-scripts"));
    EXPECT_EQ(registry.open("scripts"), scripts);  // opening again brings the same one forward

    int made = 0;
    // Counts how often the factory runs, which tells a window made afresh from one brought
    // forward.
    registry.registerWindow("library", [&] {
        ++made;
        return new QLabel("library");
    });
    QWidget* library = registry.open("library");
    EXPECT_EQ(library->windowTitle(), "Ostrel");
    // The library's size and least size, within the screen it opens on (the offscreen screen is
    // narrower than the library).
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // boundedTo takes the smaller value of each dimension separately: in a room of 800 by 600 the
    // minimum would be 800 by 540 and the size 800 by 600.
    EXPECT_EQ(library->minimumSize(), QSize(860, 540).boundedTo(room));
    EXPECT_EQ(library->size(), QSize(1080, 700).boundedTo(room));
    // Makes sure the screen really is too narrow; on a wide one the two checks above would pass
    // even with no limit applied.
    EXPECT_LT(room.width(), 1080);
    library->close();  // closing ends the window; the next opening makes it afresh
    QApplication::processEvents();
    // Closing only schedules the deletion, and processEvents called outside an event loop leaves
    // deferred deletions waiting. They are sent by hand here, after which the registry's QPointer
    // reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window("library"), nullptr);
    registry.open("library");
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace ostrel::ui
