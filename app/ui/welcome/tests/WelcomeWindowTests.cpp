/*
 * Drives the real window through its buttons and labels, with fakes behind its services, and
 * checks what a user would see: visible buttons, texts, height and positions. The window reads the
 * calendar and account answers from fixture fields through callbacks, so a test can change them
 * while it is open, and the window must not outlive the fixture. Such changes arrive by the
 * window's own timer, so a waiting test has to keep processing events.
 */
#include "../../../core/settings/tests/SettingsFixture.h"
#include "../../../core/preferences/tests/Fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <set>

#include "app/ui/testing/WidgetTesting.h"
#include "app/ui/welcome/WelcomeWindow.h"
#include "platform/testsupport/Wait.h"

using namespace ostrel;

namespace {

QApplication& app() { return ui::widgettest::testApplication(); }

class WelcomeWindowTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // No widget can be constructed before the application object exists.
        app();
    }
    // requestCalendarAccess keeps its default, which does nothing: a calendar request ends at once
    // and leaves the answer to the calendar field. The two counters tell which of the settings
    // callbacks ran.
    WelcomeWindowServices services() {
        WelcomeWindowServices s;
        s.welcome = {probes, voice, login, [this] { return calendar; }, [this] { return account; }};
        s.openSettings = [this] { ++settingsOpened; };
        s.openKeySettings = [this] { ++keySettingsOpened; };
        return s;
    }
    // isVisible() is true only when the window itself is shown, so this counts 0 before show().
    int visibleAllowButtons(QWidget* w) {
        int n = 0;
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == "Allow" && b->isVisible()) ++n;
        return n;
    }
    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    bool calendar = false, account = false;
    int settingsOpened = 0, keySettingsOpened = 0;
};

QPushButton* button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

}  // namespace

TEST_F(WelcomeWindowTest, StepsFirstRunAndDone) {
    // One of the five rows with an Allow button is done from the start, which leaves the 4 counted
    // below.
    probes->mic = true;
    voice->installFailure = "The driver is missing from the application.";
    // Set before the window exists, so that the notes button offers the key and its click takes
    // the key settings branch.
    defaults->set("notesMode", "cloud");
    std::unique_ptr<QWidget> window(createWelcomeWindow(services()));
    // The unique_ptr owns the window, and its visibility is still read after Done has closed it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(login->on) << "the first run registers the login item";
    EXPECT_TRUE(window->findChild<QCheckBox*>()->isChecked());
    EXPECT_EQ(visibleAllowButtons(window.get()), 4);
    ASSERT_TRUE(button(window.get(), "Add an API key"));
    button(window.get(), "Add an API key")->click();
    EXPECT_EQ(keySettingsOpened, 1) << "the settings open at the keys";
    EXPECT_EQ(settingsOpened, 0);

    // The fifth Allow installs the driver; its failure shows in red.
    std::vector<QPushButton*> allows;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == "Allow" && b->isVisible()) allows.push_back(b);
    // The driver's row is built last, so its button is the last of those found. The click installs
    // and refreshes before it returns, so the labels can be checked without processing events.
    allows.back()->click();
    bool shown = false;
    for (auto* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == "The driver is missing from the application.") shown = true;
    EXPECT_TRUE(shown);

    window->adjustSize();
    EXPECT_TRUE(ui::widgettest::saveScreenshot(*window, "welcome"));

    button(window.get(), "Done")->click();
    EXPECT_TRUE(Welcome::onboarded());
    EXPECT_FALSE(window->isVisible());
}

// "Allow" for a calendar that cannot be read adds the hint's lines to the window; once the
// calendar is allowed the hint goes and the window is as high as before.
TEST_F(WelcomeWindowTest, TheCalendarHintGrowsTheWindowAndGoesWithIt) {
    std::unique_ptr<QWidget> window(createWelcomeWindow(services()));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QApplication::processEvents();
    // Measured after the events of showing have run, so that it is the settled height.
    const int before = window->height();
    QPushButton* allowCalendar = nullptr;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->accessibleName() == "Allow Calendar") allowCalendar = b;
    ASSERT_TRUE(allowCalendar);
    allowCalendar->click();
    auto settleUntil = [](const std::function<bool()>& done) {
        // The end of the request and the resize both arrive through the event queue, so each check
        // processes events first; merely sleeping would never see the height change.
        return testsupport::waitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    };
    ASSERT_TRUE(settleUntil([&] { return window->height() > before; })) << "the hint did not show";
    calendar = true;  // seen at the window's next look
    EXPECT_TRUE(settleUntil([&] { return window->height() == before; }))
        << "the window keeps " << window->height() << " px, was " << before << " min " << window->minimumHeight()
        << " hint " << window->sizeHint().height();
}

// The six steps line up: every step's symbol and title stand where the others' do, the notes
// step's included, whichever steps are done.
TEST_F(WelcomeWindowTest, TheStepsTitlesLineUp) {
    for (bool done : {false, true}) {
        SCOPED_TRACE(done);
        probes->mic = probes->screenOK = probes->a11y = done;
        calendar = done;
        std::unique_ptr<QWidget> window(createWelcomeWindow(services()));
        window->show();
        QApplication::processEvents();
        // Holds the distinct left edges in window coordinates, since the labels have different
        // parents. Five titles at 46 collapse to one entry; a single title at 48 makes two, and
        // finding no title at all gives 0 and fails too.
        std::set<int> lefts;
        for (const char* title : {"Calendar", "Microphone", "Accessibility", "Noise cancellation", "Notes"})
            for (auto* l : window->findChildren<QLabel*>())
                if (l->text() == title && l->isVisible()) lefts.insert(l->mapTo(window.get(), QPoint(0, 0)).x());
        EXPECT_EQ(lefts.size(), 1u) << "titles start at " << ::testing::PrintToString(lefts);
    }
}
