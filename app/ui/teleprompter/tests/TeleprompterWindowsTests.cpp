// The panel and the scripts window, rendered offscreen; screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/ui/testing/WidgetTesting.h"
#include "app/core/teleprompter/PrompterController.h"
#include "app/core/teleprompter/ScriptStore.h"
#include "app/ui/teleprompter/PrompterPanelWidget.h"
#include "app/ui/teleprompter/ScriptsWindow.h"
#include "app/ui/teleprompter/Teleprompter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::ui {
namespace {

using platform::defaults::UserDefaults;
using platform::hotkeys::HotKeys;
using platform::hotkeys::InMemoryBackend;

QApplication& application() { return widgettest::testApplication(); }

// Saves the widget over a plain desktop-coloured backdrop.
void screenshot(QWidget* widget, const QString& name) {
    // A fatal assertion in a helper leaves the helper alone: the test is marked as failed but
    // carries on.
    ASSERT_TRUE(widgettest::saveScreenshot(*widget, name, QColor(90, 110, 135))) << name.toStdString();
}

// Tests count on this text: its two empty lines are the two blankLines() expected of the panel,
// and its 42 words are the number in the statistics label.
const char* speech =
    "Good morning, everyone, and thank you for coming.\n"
    "\n"
    "Today I want to talk about three things: where we are, where we are going, and how we get there "
    "without losing what made us good in the first place.\n"
    "\n"
    "First, where we are.";

// The order of the members is the order of setup. The temporary directory comes first, then the
// defaults file in it, so settings are kept apart from the user's own; the application exists
// before the desktop that needs it. The controller comes last because it holds a reference to the
// desktop.
struct Teleprompter : ::testing::Test {
    testsupport::TempDir dir{"ui"};
    std::shared_ptr<UserDefaults> previous =
        UserDefaults::setStandard(std::make_shared<UserDefaults>(dir / "defaults.json"));
    QApplication& app = application();
    std::unique_ptr<PrompterPlatform> desktop = makePrompterPlatform();
    InMemoryBackend* keys = nullptr;
    std::unique_ptr<PrompterController> prompter;

    Teleprompter() {
        auto backend = std::make_unique<InMemoryBackend>();
        // Taken before the backend is moved away. It does not own the backend and is of use only
        // while the prompter lives.
        keys = backend.get();
        prompter = std::make_unique<PrompterController>(
            *desktop, std::make_unique<HotKeys>(std::move(backend), mainThreadPoster()));
    }
    ~Teleprompter() override {
        // The controller goes while the desktop still exists. The short wait lets the event loop
        // delete panels and timers that were released with deleteLater(), and only then are the
        // previous defaults put back.
        prompter.reset();
        QTest::qWait(50);
        UserDefaults::setStandard(previous);
    }
    // The opening sequence has run and its last change has settled.
    void waitUntilOpen() {
        // Both conditions are needed: the content can be visible while the last change is still
        // animating. Running out of the 20 seconds marks a failure but does not end the test.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return prompter->contentVisible() && !prompter->presented(prompterSeconds()).animating;
        }, 20000));
    }
    PrompterPanelWidget* panel() {
        // Goes through the application's windows, not the controller, so it finds what is really
        // on screen. A closed panel stops being found once it is hidden or deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PrompterPanelWidget*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    static QPoint centreOf(PrompterPanelWidget* panel, const QString& symbol) {
        for (const auto& item : panel->barItems())
            if (item.name == symbol) return item.rect.center().toPoint();
        // Names the missing button and returns the point (0, 0), so the click that follows lands
        // in the corner and later checks may fail as well.
        ADD_FAILURE() << "no " << symbol.toStdString() << " in the bar";
        return {};
    }
    static QStringList barOf(PrompterPanelWidget* panel) {
        QStringList names;
        for (const auto& item : panel->barItems())
            names << (item.kind == PrompterPanelWidget::BarItem::Kind::progress ? "progress" : item.name);
        // Items that have no name and are not the progress display are left out, so the lists in
        // the tests hold just what can be seen or clicked.
        names.removeAll("");
        return names;
    }
};

TEST_F(Teleprompter, ThePanelFloatsAtTheTopWithoutTakingFocusAndIsDrivenByItsBar) {
    prompter->start(Script{UUID(), "Talk", speech, {}});
    waitUntilOpen();
    PrompterPanelWidget* shown = panel();
    ASSERT_NE(shown, nullptr);
    auto flags = shown->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(shown->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    int top = QGuiApplication::primaryScreen()->availableGeometry().top() - screen.top();
    // The strip reserved at the top of the screen sets part of the panel's height; where there is
    // none, 24 is expected in its place. The height is then 24 + 10 + 142 + 36 = 212, and on a
    // screen 800 wide the panel starts at (800 - 692) / 2 = 54.
    if (top <= 0) top = 24;
    EXPECT_EQ(shown->geometry(), QRect((screen.width() - 692) / 2, 0, 692, top + 10 + 142 + 36));
    EXPECT_GT(prompter->contentHeight(), 0);
    EXPECT_EQ(prompter->blankLines().size(), 2u);
    ASSERT_FALSE(prompter->blankLines().empty());
    EXPECT_GT(prompter->blankLines()[0].lower, 0.81 * 22);
    screenshot(shown, "prompter-panel");

    EXPECT_EQ(barOf(shown), (QStringList{"play.fill", "backward.end.fill", "tortoise.fill", "hare.fill",
                                         "textformat.size.smaller", "textformat.size.larger", "progress", "xmark"}));
    QTest::mouseClick(shown, Qt::LeftButton, {}, centreOf(shown, "hare.fill"));
    EXPECT_DOUBLE_EQ(prompter->speed(), 1.25);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centreOf(shown, "textformat.size.larger"));
    EXPECT_EQ(prompter->fontSize(), 24);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centreOf(shown, "play.fill"));
    EXPECT_TRUE(prompter->playing());
    // The offset moves with the frame timer, so it is polled while events run, not read once after
    // the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompter->offset() > 0; }, 10000));
    QTest::mouseMove(shown, QPoint(2, shown->height() - 2));  // off the shape: the compact bar
    QTest::qWait(250);                                        // after its ease-out
    EXPECT_EQ(barOf(shown), QStringList{"progress"});
    screenshot(shown, "prompter-panel-playing");

    // The close button is missing from the compact bar, so the pointer has to return to the panel
    // before the button can be looked up.
    QTest::mouseMove(shown, shown->rect().center());
    QTest::qWait(50);
    QTest::mouseClick(shown, Qt::LeftButton, {}, centreOf(shown, "xmark"));
    EXPECT_EQ(prompter->panel(), nullptr);
    // The controller lets go of its panel at once, but the widget is deleted by the event loop,
    // hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel() == nullptr; }, 10000));
}

TEST_F(Teleprompter, TheBarDropsItsTextSizeButtonsAndProgressWhenNarrow) {
    struct Case {
        double width;
        bool textSize, progress;
    };
    prompter->start(Script{UUID(), "Talk", speech, {}});
    waitUntilOpen();
    PrompterPanelWidget* shown = panel();
    ASSERT_NE(shown, nullptr);
    // The cases place the limits: the text size buttons go somewhere between 480 and 450, the
    // progress between 450 and 390. Ending at 480, after the narrowest, also shows that dropped
    // items come back.
    for (auto c : {Case{450, false, true}, Case{390, false, false}, Case{480, true, true}}) {
        // The width changes by twice the drag, so half the difference is passed: from 450 to 390
        // it is -30.
        double dx = (c.width - prompter->width()) / 2;
        prompter->resize(false, 1, {0, 0});
        prompter->resize(false, 1, {dx, 0});
        prompter->endResize();
        // The expected width has a floor of 320, which none of these cases reaches.
        ASSERT_EQ(prompter->width(), std::max(c.width, 320.0));
        auto names = barOf(shown);
        EXPECT_EQ(names.contains("textformat.size.larger"), c.textSize) << c.width;
        EXPECT_EQ(names.contains("progress"), c.progress) << c.width;
        if (c.width == 390) {
            QTest::qWait(50);
            screenshot(shown, "prompter-panel-narrow");
        }
    }
}

// A line starts at the edge its own writing direction starts from: a right-to-left line on the
// right, with its full stop at its end, on the left.
TEST_F(Teleprompter, ALineBeginsWhereItsWritingBegins) {
    struct Case {
        const char* line;
        bool rightToLeft;
    };
    // One line each in Latin, Arabic and Hebrew script. They are short, so the empty space beside
    // the text shows which edge it starts from.
    for (const Case c : {Case{"Good morning.", false}, Case{"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u062c\u0645\u064a\u0639.", true},
                         Case{"\u05e9\u05dc\u05d5\u05dd \u05dc\u05db\u05d5\u05dc\u05dd.", true}}) {
        SCOPED_TRACE(c.line);
        prompter->start(Script{UUID(), "Line", c.line, {}});
        waitUntilOpen();
        PrompterPanelWidget* shown = panel();
        ASSERT_NE(shown, nullptr);
        // The text's ink, above the bar: white on the black shape.
        int barTop = shown->height();
        // The highest item marks where the bar begins; the rows below are left out because light
        // icons there would count as text.
        for (const auto& item : shown->barItems()) barTop = std::min(barTop, int(item.rect.top()));
        const QImage image = shown->grab().toImage();
        // Started the wrong way round, so that an image without ink leaves right below left and
        // fails the assertion after the loop.
        int left = image.width(), right = -1;
        for (int y = 0; y < barTop; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > 160) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left);
        // The black shape is centred in a wider widget, so its margin is taken off first. With a
        // widget of 692 and a shape of 660 the shape spans 16 to 676; ink from 36 to 150 is then
        // 20 from the left and 526 from the right, a left-to-right line.
        const int fromLeft = left - (shown->width() - int(prompter->width())) / 2;
        const int fromRight = (shown->width() + int(prompter->width())) / 2 - right;
        EXPECT_EQ(fromRight < fromLeft, c.rightToLeft) << fromLeft << " px from the left, " << fromRight << " from the right";
        prompter->close();
        // The next pass looks for a visible panel again and must not find this one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel() == nullptr; }, 10000));
    }
}

// Pressing a key hands the action to mainThreadPoster(), which queues it. The speed is therefore
// read twice, before and after the event loop runs, to show that it changes only in the second
// step.
TEST_F(Teleprompter, HotKeyActionsRunOnTheQtMainThread) {
    prompter->start(Script{UUID(), "Talk", speech, {}});
    ASSERT_TRUE(keys->press(platform::hotkeys::Key::up));
    EXPECT_DOUBLE_EQ(prompter->speed(), 1.0);  // posted, not run inside the backend
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(prompter->speed(), 1.25);
    prompter->close();
}

TEST_F(Teleprompter, TheScriptsWindowListsEditsAndStarts) {
    // A fixed clock and a directory of the test's own make the store's content the same on every
    // run.
    ScriptStore store(dir.path() / "Trelisk", [] { return *parseISO8601("2025-03-04T09:15:00Z"); });
    std::unique_ptr<QWidget> empty(createScriptsWindow(store, *prompter));
    empty->show();
    QTest::qWait(50);
    EXPECT_EQ(empty->windowTitle(), "Teleprompter");
    EXPECT_EQ(empty->minimumSize(), QSize(760, 480));
    EXPECT_EQ(empty->size(), QSize(900, 600));
    screenshot(empty.get(), "scripts-window-empty");
    // Destroyed before the store is filled, so this window no longer observes it.
    empty.reset();

    // Importing no files must add no script; the count of 3 further down would show it.
    store.importFiles({});
    for (auto [title, text] : {std::pair{"Quarterly review", "Revenue grew.\n\nCosts fell."},
                               std::pair{"Wedding toast", "To the happy couple!"}}) {
        Script s = store.create();
        s.title = title;
        s.text = text;
        store.update(s);
    }
    // Created last and yet first in the list, because create() puts a new script at the front.
    // That is why the window opens with this one selected.
    Script keynote = store.create();
    keynote.title = "Keynote";
    keynote.text = speech;
    store.update(keynote);

    auto window = std::make_unique<ScriptsWindow>(store, *prompter);
    window->show();
    QTest::qWait(50);
    ASSERT_EQ(window->list()->count(), 3);
    EXPECT_EQ(window->list()->width(), 260);  // the list column's own width, not squeezed by the editor's
    EXPECT_EQ(window->model().selection(), keynote.id);  // the first script is selected
    EXPECT_EQ(window->titleField()->text(), "Keynote");
    EXPECT_EQ(window->statisticsLabel()->text(), "42 words · about 1 min spoken");
    EXPECT_TRUE(window->startButton()->isEnabled());
    auto* help = window->findChild<QLabel*>("helpLine");
    ASSERT_NE(help, nullptr);
    // The keys as this keyboard labels them, Control and Alt, not another system's symbols.
    EXPECT_EQ(help->text(), "While it runs: Ctrl+Alt+Space play or pause · Ctrl+Alt+↑ Ctrl+Alt+↓ speed · Ctrl+Alt+← "
                            "Ctrl+Alt+→ line back or forward · Ctrl+Alt+X close");
    // The whole help line is read at the window's first size and at its smallest.
    for (QSize size : {QSize(900, 600), QSize(760, 480)}) {
        window->resize(size);
        QTest::qWait(50);
        const QRect room = help->contentsRect();
        // Measures the text wrapped to the label's present width. Too many lines give a rectangle
        // taller than the label, which the next line reports.
        const QRect needed = help->fontMetrics().boundingRect(room, Qt::TextWordWrap | help->alignment(), help->text());
        EXPECT_TRUE(room.contains(needed)) << size.width() << ": needs " << needed.width() << "x" << needed.height()
                                           << ", has " << room.width() << "x" << room.height();
    }
    window->resize(900, 600);
    QTest::qWait(50);
    screenshot(window.get(), "scripts-window");

    window->newButton()->click();
    EXPECT_EQ(store.scripts().size(), 4u);
    EXPECT_EQ(window->titleField()->text(), "New script");
    EXPECT_FALSE(window->startButton()->isEnabled());
    // Typed one character at a time, so each of the 11 keystrokes passes through the model to the
    // store. This would fail if a store refresh reset the editor and its cursor.
    QTest::keyClicks(window->textEditor(), "Hello world");
    EXPECT_EQ(store.scripts()[0].text, "Hello world");
    EXPECT_EQ(window->statisticsLabel()->text(), "2 words · about 1 min spoken");
    EXPECT_TRUE(window->startButton()->isEnabled());
    window->startButton()->click();
    EXPECT_EQ(prompter->script()->text, "Hello world");

    // Stands in for a dialog that was cancelled; a real one would block the test. The selection
    // must stay as it was.
    window->chooseFiles = [](QWidget*) { return std::vector<std::filesystem::path>{}; };
    window->importButton()->click();
    EXPECT_EQ(window->model().selection(), store.scripts()[0].id);

    // A save that fails is said in the window, not kept in memory silently.
    auto* saveError = window->findChild<QLabel*>("saveError");
    ASSERT_NE(saveError, nullptr);
    EXPECT_TRUE(saveError->isHidden());
    // A directory in place of the scripts file makes the next save fail, without relying on file
    // permissions, which some accounts can override.
    std::filesystem::remove(store.url());
    std::filesystem::create_directories(store.url());
    window->newButton()->click();
    EXPECT_FALSE(saveError->isHidden());
    EXPECT_TRUE(saveError->text().startsWith("Could not save your scripts"));
    QTest::qWait(50);
    screenshot(window.get(), "scripts-window-save-failed");
    // With the empty directory gone the file can be written again. A single keystroke saves, and
    // that success must hide the message.
    std::filesystem::remove(store.url());
    QTest::keyClicks(window->textEditor(), "x");
    EXPECT_TRUE(saveError->isHidden());
    prompter->close();
}

}  // namespace
}  // namespace ostrel::ui
