/*
 * Builds the settings window over fakes and works it as a user would: widgets are looked up by
 * type and visible text, clicked or typed into, and then the fakes, the store or the widgets are
 * checked. The fixture supplies stored defaults, a login item, voice services, an integration
 * store and a calendar flag, which tests change before or while the window is open. Work that
 * finishes later arrives through Qt's event loop, so tests handle events before they look for its
 * result. Tabs are addressed by index: 1 is audio, 2 is integrations, and the general tab is the
 * one shown at opening.
 */
#include "../../../core/settings/tests/SettingsFixture.h"
#include "../../../core/preferences/tests/Fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <thread>

#include "app/ui/testing/WidgetTesting.h"
#include "app/core/integrations/IntegrationStore.h"
#include "app/ui/settings/SettingsWindow.h"
#include "platform/testsupport/Wait.h"

using namespace ostrel;

namespace {

// Qt needs its application object before the first widget, so the fixture calls this ahead of
// every test body.
QApplication& app() { return ui::widgettest::testApplication(); }

// A failed ASSERT_TRUE leaves only this helper: the test is marked as failed, but its remaining
// checks still run.
void saveScreenshot(QWidget* window, const char* name) { ASSERT_TRUE(ui::widgettest::saveScreenshot(*window, name)) << name; }

// The whole form in one picture: the window as tall as the scrolled content.
void fitToContent(QWidget* window, QScrollArea* scroll) {
    // Pending layout work has to be done first, or the heights read below would be stale.
    QApplication::processEvents();
    // What the window needs besides the viewport, such as the tab bar and margins. With a window
    // of 1500, a viewport of 1440 and a form of 1800, extra is 60 and the window becomes 1860
    // high.
    const int extra = window->height() - scroll->viewport()->height();
    window->resize(560, scroll->widget()->sizeHint().height() + extra);
    QApplication::processEvents();
}

// Searches all descendants, hidden ones too, for an exact text and returns the first match or
// null; callers that care about visibility check it themselves. Types with a title(), such as
// QGroupBox, are compared by title, the others by text().
template <class W>
W* find(QWidget* root, const QString& text) {
    for (auto* w : root->findChildren<W*>()) {
        if constexpr (requires { w->title(); }) {
            if (w->title() == text) return w;
        } else if (w->text() == text) {
            return w;
        }
    }
    return nullptr;
}

class SettingsWindowTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        app();
    }
    // The window keeps pointers into the fixture: `&store` and the `this` in the calendar
    // callback. That holds because each test owns its window in a local unique_ptr, destroyed
    // before the fixture's members.
    SettingsWindowServices services() {
        SettingsWindowServices s;
        s.general.loginItem = login;
        s.general.fetchLocalModels = [] { return std::optional<std::vector<std::string>>{{"llama3", "qwen3"}}; };
        s.general.fetchStatus = [] { return std::optional<RelayAccount::Status>{}; };
        s.general.registerInvite = [](std::string_view) {};
        // Reads the member at each call, so a test can grant access after the window is open.
        s.general.calendarAuthorised = [this] { return calendar; };
        s.voice = voice;
        s.integrations = &store;
        return s;
    }
    // Lets queued results of background work arrive.
    void settle() {
        // Twenty rounds of 5 ms, so at least 100 ms in all. It waits a fixed time and reports
        // nothing; where a test depends on a particular result, settleUntil is the one to use.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Handles events until `done` holds; returns whether it does.
    static bool settleUntil(const std::function<bool()>& done) {
        // Events are handled before each check because results are delivered through the event
        // loop: waiting without it would never see them.
        return testsupport::waitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }
    // Shared with the window, so a test can set a failure or a state on the fake afterwards and
    // the window meets it on its next call.
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    IntegrationStore store;
    bool calendar = false;
};

}  // namespace

TEST_F(SettingsWindowTest, GeneralTabShowsTheSectionsOfTheNotesMode) {
    // Stored before the window is made, so that it opens in cloud mode with OpenAI chosen.
    defaults->set("notesMode", "cloud");
    defaults->set("aiProvider", "openai");
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    window->resize(560, 1500);
    window->show();
    settle();
    auto* account = find<QGroupBox>(window.get(), "Account");
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->isVisible());
    auto* notesCombo = [&]() -> QComboBox* {
        // Combo boxes for other modes or providers may exist hidden, hence the check for
        // visibility.
        for (auto* c : window->findChildren<QComboBox*>())
            if (c->isVisible() && c->currentText().startsWith("Terra")) return c;
        return nullptr;
    }();
    ASSERT_TRUE(notesCombo) << "the recommended OpenAI model is selected";
    // The escapes in this narrow string are UTF-8 bytes, a middle dot and a cent sign, so they are
    // decoded explicitly.
    EXPECT_EQ(notesCombo->currentText(), QString::fromUtf8("Terra, balanced (recommended)  \u00b7  about 4\u00a2/hr"));
    // The scroll area holds the whole form: grab it at full height.
    auto* scroll = window->findChild<QScrollArea*>();
    fitToContent(window.get(), scroll);
    saveScreenshot(window.get(), "settings-general-cloud");

    find<QPushButton>(window.get(), "On this computer")->click();
    settle();
    // Asks the same group box as before the click: the section has to be hidden, not destroyed,
    // when the mode changes.
    EXPECT_FALSE(account->isVisible()) << "the account section goes with cloud notes";
    // The list comes from fetchLocalModels and may arrive after settle() has ended, so this polls
    // until an entry appears. findText gives -1 when there is none.
    const bool listed = settleUntil([&] {
        for (auto* c : window->findChildren<QComboBox*>())
            if (c->isVisible() && c->findText("qwen3") >= 0) return true;
        return false;
    });
    EXPECT_TRUE(listed) << "the local model list is fetched when the local mode is chosen";
    fitToContent(window.get(), scroll);
    saveScreenshot(window.get(), "settings-general-local");
}

TEST_F(SettingsWindowTest, AFailedLoginItemChangeResetsTheToggle) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    window->show();
    // Set after the window is shown, so that the failure strikes the click and not the opening.
    login->failure = "read-only";
    auto* toggle = find<QCheckBox>(window.get(), "Open at login");
    ASSERT_TRUE(toggle);
    toggle->click();
    // The click first ticks the box. No events are handled before this check, so the box has to be
    // put back before click() returns.
    EXPECT_FALSE(toggle->isChecked());
    bool shown = false;
    for (auto* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains("read-only")) shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(SettingsWindowTest, AudioTabDisablesItsButtonsWhileACommandRuns) {
    voice->installed = true;
    voice->noiseError = "No physical microphone found.";
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    // The window is itself the tab widget, which is why the pointer from createSettingsWindow can
    // be cast.
    auto* tabs = static_cast<QTabWidget*>(window.get());
    tabs->setCurrentIndex(1);
    window->resize(560, 600);
    window->show();
    settle();
    saveScreenshot(window.get(), "settings-audio");
    auto* reinstall = find<QPushButton>(window.get(), "Reinstall");
    ASSERT_TRUE(reinstall);
    reinstall->click();
    auto* uninstall = find<QPushButton>(window.get(), "Uninstall");
    ASSERT_TRUE(uninstall);
    // Checked straight after the click, while the command is still pending: the sibling button is
    // already disabled and the fake has recorded no call.
    EXPECT_FALSE(uninstall->isEnabled());
    EXPECT_TRUE(voice->calls.empty());
    // Waits for both the call and the enabled button, since either alone could hold too early. The
    // button is looked up anew at each poll because a refresh may have replaced the one held
    // above.
    settleUntil([&] { return !voice->calls.empty() && find<QPushButton>(window.get(), "Uninstall")->isEnabled(); });
    // Comparing the whole list also rules out a second command: reinstalling is a single
    // "install".
    EXPECT_EQ(voice->calls, std::vector<std::string>{"install"});
    EXPECT_TRUE(find<QPushButton>(window.get(), "Uninstall")->isEnabled());
}

// The tab looks at the noise controller every second; a button under the user's focus stays.
TEST_F(SettingsWindowTest, TheAudioTabsRefreshKeepsItsButtons) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    static_cast<QTabWidget*>(window.get())->setCurrentIndex(1);
    window->show();
    settle();
    // A QPointer turns null when its widget is destroyed, which tells a kept button from a new one
    // with the same text.
    QPointer<QPushButton> install = find<QPushButton>(window.get(), "Install driver");
    ASSERT_TRUE(install);
    // Past two of the tab's looks, with what a replaced button leaves behind deleted.
    auto handled = [&] {
        QApplication::processEvents();
        // processEvents alone does not deliver deferred deletions here, so without this line a
        // replaced button would linger and the pointer would stay set.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return install.isNull();
    };
    // Looks come at about 1000 and 2000 ms, so 2500 ms spans two of them. The wait ends sooner if
    // the button goes.
    const auto past = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    testsupport::waitUntil([&] { return handled() || std::chrono::steady_clock::now() >= past; });
    EXPECT_TRUE(install) << "the button was replaced";

    voice->installed = true;
    EXPECT_TRUE(settleUntil([&] { return find<QPushButton>(window.get(), "Reinstall") != nullptr; }))
        << "a changed offer is shown";
    // The same predicate now has the opposite meaning: above, a null pointer was the failure,
    // while here the old button is meant to be gone.
    EXPECT_TRUE(settleUntil(handled)) << "the old offer is gone";
}

TEST_F(SettingsWindowTest, IntegrationsTabEditsTheStore) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    auto* tabs = static_cast<QTabWidget*>(window.get());
    tabs->setCurrentIndex(2);
    window->resize(640, 560);
    window->show();
    settle();
    saveScreenshot(window.get(), "settings-integrations-empty");
    find<QToolButton>(window.get(), "+")->click();
    ASSERT_EQ(store.integrations().size(), 1u);
    QLineEdit* name = nullptr;
    for (auto* e : window->findChildren<QLineEdit*>())
        if (e->isVisible() && e->text() == "New integration") name = e;
    ASSERT_TRUE(name);
    name->setText("CRM");
    // setText emits textChanged but not textEdited, which Qt keeps for the user's own typing, so
    // the signal is sent by hand.
    emit name->textEdited("CRM");
    // No events are handled after the edit, so the new name must reach the store within the signal
    // itself.
    EXPECT_EQ(store.integrations()[0].name, "CRM");
    saveScreenshot(window.get(), "settings-integrations");
    // The button's text is the minus sign U+2212, not the hyphen on the keyboard; find compares
    // exactly, so a "-" would return null.
    find<QToolButton>(window.get(), QString::fromUtf8("\u2212"))->click();
    EXPECT_TRUE(store.integrations().empty());
}

TEST_F(SettingsWindowTest, ARemotePlainHttpRelayAddressSaysWhyBesideTheField) {
    defaults->set("notesMode", "cloud");
    defaults->set("useRelay", true);
    // Plain http to a host other than this computer, the case in which the form has to explain
    // itself.
    defaults->set("relayURL", "http://relay.example");
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    window->resize(560, 1200);
    window->show();
    settle();
    bool shown = false;
    for (auto* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->text().startsWith("Use an https:// address")) shown = true;
    EXPECT_TRUE(shown);
    ASSERT_TRUE(find<QPushButton>(window.get(), "Connect"));
    fitToContent(window.get(), window->findChild<QScrollArea*>());
    saveScreenshot(window.get(), "settings-general-relay");
}

// Seen: "Write notes in" turned to another language by scrolling the form over it.
TEST_F(SettingsWindowTest, AWheelOverAPopUpWithoutFocusScrollsTheForm) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    // Short enough that the form is taller than the view; without a scroll range the scroll check
    // below could not pass.
    window->resize(560, 560);
    window->show();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QComboBox* language = nullptr;
    // Both conditions are needed to pick out the language pop-up: it shows "English" and offers
    // more than two entries.
    for (auto* combo : window->findChildren<QComboBox*>())
        if (combo->count() > 2 && combo->currentText() == "English") language = combo;
    ASSERT_TRUE(language);
    const int before = language->currentIndex();
    const int top = scroll->verticalScrollBar()->value();
    auto turn = [&] {
        // An angle delta of -120 is one notch downwards: Qt counts in eighths of a degree, so 120
        // is 15 degrees. When the pop-up ignores the event, Qt passes it on to the parents and so
        // to the scroll area.
        const QPointF at = QPointF(language->rect().center());
        QWheelEvent wheel(at, language->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(language, &wheel);
    };
    turn();
    EXPECT_EQ(language->currentIndex(), before) << "the value changed without focus";
    EXPECT_GT(scroll->verticalScrollBar()->value(), top) << "the form did not scroll";

    // A widget has focus only in the active window, so the window is activated first and the focus
    // is then awaited.
    QApplication::setActiveWindow(window.get());
    language->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return language->hasFocus();
    }));
    turn();
    EXPECT_NE(language->currentIndex(), before) << "a focused pop-up takes the wheel";
}

// Every character the integrations tab draws is one its font has: no empty boxes in the empty
// state's symbol or a disabled integration's row.
TEST_F(SettingsWindowTest, TheIntegrationsTabDrawsNoMissingGlyphs) {
    // Returns the missing characters themselves, so a failure prints them. It walks whole code
    // points, since a character beyond U+FFFF would otherwise be split into two surrogates and
    // looked up wrongly; spaces are skipped as they draw nothing.
    auto missing = [](const QFont& font, const QString& text) {
        QFontMetrics metrics(font);
        QString out;
        for (auto c : text.toUcs4())
            if (const char32_t ch = c; !QChar::isSpace(ch) && !metrics.inFontUcs4(ch)) out += QString::fromUcs4(&ch, 1);
        return out;
    };
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    static_cast<QTabWidget*>(window.get())->setCurrentIndex(2);
    window->show();
    settle();
    for (auto* label : window->findChildren<QLabel*>())
        EXPECT_EQ(missing(label->font(), label->text()), "") << label->text().toStdString();

    const auto added = store.add();
    ASSERT_TRUE(store.update(added.id, [](Integration& i) { i.enabled = false; }));
    // A second window is made once the store holds a disabled integration, so its list shows that
    // row from the start, while the first window covered the empty state.
    std::unique_ptr<QWidget> again(createSettingsWindow(services()));
    static_cast<QTabWidget*>(again.get())->setCurrentIndex(2);
    again->show();
    settle();
    auto* list = again->findChild<QListWidget*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(missing(list->font(), list->item(0)->text()), "") << list->item(0)->text().toStdString();
}

// Access granted without the user (the program's own request at start answers late) shows in an
// open pane.
TEST_F(SettingsWindowTest, CalendarAccessLearntWhileOpenShowsConnected) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    window->show();
    settle();
    auto* allow = find<QPushButton>(window.get(), "Allow calendar access");
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->isVisible());
    // Nothing announces the change, so the open pane has to find it by asking calendarAuthorised
    // again.
    calendar = true;
    EXPECT_TRUE(settleUntil([&] { return !allow->isVisible(); }));
    QLabel* connected = nullptr;
    for (auto* l : window->findChildren<QLabel*>())
        if (l->text().endsWith("Connected to Calendar")) connected = l;
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected->isVisible());
}

// "Allow calendar access" that finds nothing to read shows the hint at the form's end, scrolled
// into view in a window too short for the whole form.
TEST_F(SettingsWindowTest, TheCalendarHintIsScrolledIntoView) {
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    window->resize(560, 560);
    window->show();
    settle();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    auto* allow = find<QPushButton>(window.get(), "Allow calendar access");
    ASSERT_TRUE(allow);
    // Looked up before the click: the label exists from the start and only its visibility and
    // position change.
    QLabel* hint = nullptr;
    for (auto* l : window->findChildren<QLabel*>())
        if (l->text().startsWith("No calendar found")) hint = l;
    ASSERT_TRUE(hint);
    allow->click();
    auto inView = [&] {
        // The hint's rectangle in the viewport's coordinates; all of it must be inside. A hint 40
        // high at y = 480 in a view of 500 would end at 520 and not count.
        const QRect shown(hint->mapTo(scroll->viewport(), QPoint(0, 0)), hint->size());
        return hint->isVisible() && scroll->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(settleUntil(inView)) << "the hint is at " << hint->mapTo(scroll->viewport(), QPoint(0, 0)).y()
                                     << " in a view " << scroll->viewport()->height() << " high";
    saveScreenshot(window.get(), "settings-calendar-hint");
}

// At its opening size the general tab, with its longest rows (cloud notes by Claude, local
// transcription and own keys), fits the window's width: the form scrolls down, never sideways.
TEST_F(SettingsWindowTest, TheGeneralTabFitsTheWindowsWidth) {
    defaults->set("notesMode", "cloud");
    defaults->set("aiProvider", "claude");
    defaults->set("transcriptionProvider", "local");
    std::unique_ptr<QWidget> window(createSettingsWindow(services()));
    // Not resized, unlike in the other tests of this tab, because the opening width is what is
    // being tested.
    window->show();
    settle();
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A maximum of 0 means there is no sideways range; the comparison of widths below also reports
    // by how much the form is too wide.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
}
