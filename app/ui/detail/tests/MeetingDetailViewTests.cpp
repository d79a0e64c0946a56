/*
 * Exercises a real MeetingDetailView by finding its child widgets by object name, clicking or
 * triggering them, and checking what they show and which operations they call. A fixture supplies
 * a ready meeting, private user defaults and operations that log a call instead of doing the work.
 * Data enters through setMeeting, or through fixture state followed by render, and comes back as
 * widget text, log entries or stored defaults. The view keeps its own copies of the operations and
 * the meeting, so an operation is set before the view is constructed and a changed meeting is
 * handed over again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/ui/detail/EmptyState.h"
#include "app/ui/detail/MarkdownText.h"
#include "app/ui/detail/MeetingDetailView.h"
#include "app/core/meetings/MeetingStore.h"
#include "app/ui/meetingdetail/MeetingDetailTabs.h"
#include "app/ui/meetingdetail/PlayerBar.h"
#include "app/ui/testing/WidgetTesting.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::ui {
namespace {

using namespace std::chrono_literals;

QApplication& app() { return widgettest::testApplication(); }

using widgettest::saveScreenshot;

// The callbacks capture the fixture and read busy_ and recording_ when called, so changing either
// one and calling render() is enough for the view to see it. A change to meeting_ stays invisible
// until setMeeting copies it in.
class DetailView : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is constructed, and each test
        // body constructs one.
        app();
        // Settings go to a file in this test's own temporary directory, so one test's notesMode or
        // libraryTab can't reach another. The call hands back the defaults it replaces, which
        // TearDown needs.
        previous_ = platform::defaults::UserDefaults::setStandard(
            std::make_shared<platform::defaults::UserDefaults>(dir_ / "defaults.json"));
        meeting_.title = "Design review";
        meeting_.platform = Platform::zoom;
        meeting_.startedAt = *parseISO8601("2025-03-04T10:00:00Z");
        // 3725 s is 1 h (3600) + 2 min (120) + 5 s, so the header must read "01:02:05" with every
        // field different.
        meeting_.endedAt = meeting_.startedAt + 3725s;
        meeting_.status = MeetingStatus::ready;
        meeting_.detectedLanguage = "en";
        // One line makes this a transcribed meeting without notes. Tests of the untranscribed
        // states clear it first.
        meeting_.transcript.push_back(TranscriptSegment{UUID(), 0, 2, "Speaker 1", "Hello"});
        ops_.busy = [this] { return busy_; };
        ops_.recordingID = [this] { return recording_; };
        ops_.commitTitle = [this](const UUID&, const std::string& t) { calls_.push_back("title " + t); };
        // The flag is logged as part of the name, so a test can tell a plain transcription from
        // one that goes on to write notes.
        ops_.transcribe = [this](const UUID&, bool notes) { calls_.push_back(notes ? "transcribe+notes" : "transcribe"); };
        ops_.writeNotes = [this](const UUID&, OutputLanguage l) { calls_.push_back("notes " + std::string(l.rawValue())); };
        ops_.openSettings = [this] { calls_.push_back("settings"); };
    }
    // The standard defaults are shared by the whole process, so they are put back before the
    // fixture and its directory go away.
    void TearDown() override { platform::defaults::UserDefaults::setStandard(previous_); }

    // The lookup is dereferenced unchecked: the name must belong to a QLabel of the view, or the
    // test crashes instead of failing.
    QString text(MeetingDetailView& v, const char* name) { return v.findChild<QLabel*>(name)->text(); }
    // The empty state's own button, not the toolbar's.
    QPushButton* emptyButton(MeetingDetailView& v) { return v.findChild<EmptyState*>("notesEmpty")->findChild<QPushButton*>(); }
    QString emptyTitle(MeetingDetailView& v) { return v.findChild<EmptyState*>("notesEmpty")->title(); }
    // A QStackedWidget becomes the parent of the pages added to it, so the scroll area's parent is
    // the stack that switches between the notes and the empty state. The cast is unchecked and
    // relies on the scroll area being a direct page.
    bool notesShown(MeetingDetailView& v) {
        auto* scroll = v.findChild<QWidget*>("notesScroll");
        return static_cast<QStackedWidget*>(scroll->parentWidget())->currentWidget() == scroll;
    }

    testsupport::TempDir dir_;
    std::shared_ptr<platform::defaults::UserDefaults> previous_;
    Meeting meeting_;
    LibraryOperations ops_;
    // The running step's text, keyed by meeting. No entry means the meeting is idle.
    std::map<UUID, std::string> busy_;
    std::optional<UUID> recording_;
    // Logged operations in call order, as a word plus its argument, such as "notes French". Tests
    // compare the whole list or just its last entry.
    std::vector<std::string> calls_;
};

TEST_F(DetailView, HeaderAndNotes) {
    meeting_.summary =
        "## Summary\nThe team agreed on the **new layout**.\n\n## Action items\n- [x] Ana: send the deck\n"
        "- [ ] Bo: book a room (`Friday`)\n## Key points\n- Budget is fine\n  - nested point\n### Small heading\n";
    meeting_.errorMessage = "Transcription failed.";
    MeetingDetailView view(ops_);
    view.resize(900, 620);
    view.setMeeting(meeting_);
    view.show();
    EXPECT_EQ(view.findChild<QLineEdit*>("title")->text(), "Design review");
    EXPECT_EQ(text(view, "platform"), "Zoom");
    EXPECT_EQ(text(view, "duration"), "01:02:05");
    EXPECT_EQ(text(view, "language"), "EN");
    EXPECT_EQ(text(view, "error"), "Transcription failed.");
    EXPECT_TRUE(notesShown(view));
    auto* notes = view.findChild<MarkdownText*>("notes");
    QStringList kinds;
    // Direct children only: a bullet or check item is a row with labels of its own, and a
    // recursive search would list those as extra blocks.
    for (auto* child : notes->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        kinds << child->property("markdownKind").toString();
    // Nine blocks, one per non-blank source line. The two-space indent turns "- nested point" into
    // an indentedBullet, and the "###" line is expected as a paragraph, not a heading.
    EXPECT_EQ(kinds.join(","), "heading,paragraph,heading,checked,unchecked,heading,bullet,indentedBullet,paragraph");
    view.showToast("Copied");
    saveScreenshot(view, "detail-notes");

    // While a step runs its text shows and the old error hides.
    busy_[meeting_.id] = "Writing notes";
    // The meeting still carries its errorMessage. Only the busy callback's answer has changed, so
    // hiding the error is purely a matter of display.
    view.render();
    EXPECT_EQ(text(view, "busy"), "Writing notes");
    // isHidden() asks about the label's own flag, so the answer doesn't depend on whether its
    // parents are on screen.
    EXPECT_TRUE(view.findChild<QLabel*>("error")->isHidden());
}

TEST_F(DetailView, EmptyStatesAndTheirActions) {
    MeetingDetailView view(ops_);
    view.resize(900, 500);
    meeting_.transcript.clear();
    // Set before setMeeting, so the very first render already finds this meeting being recorded.
    // With an empty transcript, recording must win over "Not transcribed".
    recording_ = meeting_.id;
    view.setMeeting(meeting_);
    EXPECT_EQ(emptyTitle(view), "Recording");

    recording_.reset();
    view.render();
    EXPECT_EQ(emptyTitle(view), "Not transcribed");
    // Written after the last render and with no redraw before the click, so the button has to act
    // on the setting as it is at that moment.
    platform::defaults::UserDefaults::standard()->set("autoSummarise", true);
    QTest::mouseClick(emptyButton(view), Qt::LeftButton);
    EXPECT_EQ(calls_, (std::vector<std::string>{"transcribe+notes"}));

    // With a line present and no summary, the empty state moves on from transcribing to writing
    // notes.
    meeting_.transcript.push_back(TranscriptSegment{UUID(), 0, 1, "Speaker 1", "Hi"});
    platform::defaults::UserDefaults::standard()->set("notesMode", "local");
    platform::defaults::UserDefaults::standard()->set("summaryLanguage", "French");
    view.setMeeting(meeting_);
    EXPECT_EQ(emptyTitle(view), "No notes yet");
    auto* write = emptyButton(view);
    EXPECT_EQ(write->text(), "Write notes in French");
    view.show();
    saveScreenshot(view, "detail-no-notes");
    QTest::mouseClick(write, Qt::LeftButton);
    EXPECT_EQ(calls_.back(), "notes French");

    busy_[meeting_.id] = "Transcribing";
    view.render();
    // The button is looked up again after the render instead of reusing the earlier pointer, which
    // a redraw need not keep valid.
    EXPECT_FALSE(emptyButton(view)->isEnabled());
    EXPECT_FALSE(view.findChild<QToolButton*>("anotherLanguage")->isEnabled());
    busy_.clear();

    platform::defaults::UserDefaults::standard()->set("notesMode", "Cloud");  // unrecognised: off
    view.render();
    EXPECT_EQ(emptyTitle(view), "Notes are off");
    QTest::mouseClick(emptyButton(view), Qt::LeftButton);
    EXPECT_EQ(calls_.back(), "settings");

    // Stored notes show whatever the mode.
    meeting_.summary = "## Summary";
    view.setMeeting(meeting_);
    EXPECT_TRUE(notesShown(view));
}

// An empty state's description shows whole, on as many lines as it needs, whichever state came
// before it.
TEST_F(DetailView, AnEmptyStatesDescriptionShowsWhole) {
    MeetingDetailView view(ops_);
    view.resize(900, 500);
    meeting_.transcript.clear();
    view.setMeeting(meeting_);  // "Not transcribed", without a description
    view.show();
    QApplication::processEvents();
    recording_ = meeting_.id;
    view.render();
    platform::defaults::UserDefaults::standard()->set("notesMode", "off");
    for (bool recording : {true, false}) {
        if (!recording) {
            recording_.reset();
            meeting_.transcript.push_back(TranscriptSegment{UUID(), 0, 1, "Speaker 1", "Hi"});
            view.setMeeting(meeting_);  // "Notes are off", a description of two lines
        }
        // Pending layout and resize events must run first, or the sizes below would still belong
        // to the previous state.
        QApplication::processEvents();
        SCOPED_TRACE(emptyTitle(view).toStdString());
        QLabel* description = nullptr;
        // Picks the description by its traits: the visible label that wraps. Hidden labels are
        // skipped because they may hold an outdated size.
        for (auto* l : view.findChild<EmptyState*>("notesEmpty")->findChildren<QLabel*>())
            if (l->isVisible() && l->wordWrap()) description = l;
        ASSERT_TRUE(description);
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // anything less would cut off its last line.
        EXPECT_GE(description->height(), description->heightForWidth(description->width()));
        // A text 300 pixels long on one line must get at least 300, while one of 900 must get at
        // least 420 and wraps from there.
        EXPECT_GE(description->width(), std::min(420, description->fontMetrics().horizontalAdvance(description->text())))
            << "no narrower than its text or its greatest width";
    }
    saveScreenshot(view, "detail-notes-off");
}

// Every menu button of the view draws its menu's arrow beside its text, not over the label's last
// letters.
TEST_F(DetailView, MenuArrowsSitBesideTheirText) {
    platform::defaults::UserDefaults::standard()->set("notesMode", "cloud");
    MeetingDetailView view(ops_);
    view.setMeeting(meeting_);  // a transcript without notes: the AI menus, and "Another language"
    for (const char* name : {"ai", "askAI", "export", "anotherLanguage"}) {
        auto* button = view.findChild<QToolButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_GE(widgettest::menuArrowClearance(*button), 3) << name;
    }
}

// An integration added in the settings while the meeting shows is in its Export menu at the next
// redraw: the menu was built only when the meeting itself changed.
TEST_F(DetailView, AnIntegrationAddedElsewhereIsInTheExportMenu) {
    std::vector<Integration> integrations;
    // Returns the local list by reference capture, so later additions show up at the next call.
    // The list is declared before the view and therefore outlives it.
    ops_.integrations = [&] { return integrations; };
    MeetingDetailView view(ops_);
    view.setMeeting(meeting_);
    // Fetches the menu from the button on each call, since a rebuild may replace it and its
    // actions.
    auto sendItems = [&] {
        QStringList items;
        for (auto* action : view.findChild<QToolButton*>("export")->menu()->actions())
            if (action->text().startsWith("Send to ")) items << action->text();
        return items;
    };
    EXPECT_TRUE(sendItems().isEmpty());
    Integration hook;
    hook.name = "Zapier";
    integrations.push_back(hook);
    // The meeting is unchanged here. The integrations are part of what the view compares with its
    // last build, and that difference alone makes it rebuild the menu.
    view.render();
    EXPECT_EQ(sendItems(), QStringList{"Send to Zapier"});
}

TEST_F(DetailView, TitleCommitsOnReturnAndTheTabIsRemembered) {
    MeetingDetailView view(ops_);
    view.setMeeting(meeting_);
    auto* title = view.findChild<QLineEdit*>("title");
    title->clear();
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(calls_, (std::vector<std::string>{"title "}));  // an empty title is stored too

    // The same meeting again leaves the field being edited alone.
    title->setText("Half typed");
    view.setMeeting(meeting_);
    EXPECT_EQ(title->text(), "Half typed");

    // A title longer than the field shows from its first word, where the field's cursor rests.
    Meeting other = meeting_;
    other.id = UUID();
    other.title = "Quarterly roadmap review with the platform, storage and infrastructure teams and the hiring plan";
    view.resize(500, 400);
    view.show();
    view.setMeeting(other);
    EXPECT_EQ(title->cursorPosition(), 0);

    view.findChild<QTabBar*>("tabs")->setCurrentIndex(1);
    EXPECT_EQ(platform::defaults::UserDefaults::standard()->string("libraryTab"), "Transcript");
    // No meeting is set on this second view: the remembered tab has to be restored from the
    // defaults by the constructor.
    MeetingDetailView next(ops_);
    EXPECT_EQ(next.findChild<QTabBar*>("tabs")->currentIndex(), 1);
}

TEST_F(DetailView, ANewerToastIsNotClearedByTheOlderTimer) {
    MeetingDetailView view(ops_);
    view.setMeeting(meeting_);
    view.showToast("First");
    QTest::qWait(2000);
    view.showToast("Second");
    EXPECT_EQ(view.toast(), "Second");
    // Counting from "First": "Second" appears at 2 s and this wait ends at 5.3 s, past the first
    // timer's 5 s but before the second's end at 7 s. The last wait reaches 7.3 s, when the toast
    // must be gone.
    QTest::qWait(3300);  // the first one's 5 s are over
    EXPECT_EQ(view.toast(), "Second");
    QTest::qWait(2000);
    EXPECT_EQ(view.toast(), "");
}

// One role of every row of a transcript list, in order.
QStringList rowData(TranscriptTabWidget* transcript, int role) {
    QStringList out;
    auto* model = transcript->list()->model();
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(role).toString();
    return out;
}

// Returns the first action whose text matches exactly, or null. It doesn't descend into submenus,
// so callers look those up in a second step.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (auto* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(DetailView, TranscriptTabShowsTheLinesAndRenamesThroughTheStore) {
    MeetingStore store(dir_ / "Meetings");
    meeting_.transcript = {TranscriptSegment{UUID(), 0, 2, "Speaker 1", "Hello"},
                           TranscriptSegment{UUID(), 65, 70, "Ana", "Shall we start with the budget?"},
                           TranscriptSegment{UUID(), 71, 73, "Speaker 1", "Yes, the budget first."}};
    // save answers with something that tests true on failure, so false means the meeting was
    // stored.
    ASSERT_FALSE(store.save(meeting_));
    // The rename goes through this store by reference, so the store is declared before the view
    // and outlives it.
    ops_.store = [&store]() -> MeetingStore& { return store; };
    MeetingDetailView view(ops_);
    view.resize(900, 560);
    // Selecting the tab first means its list is built as soon as the meeting arrives, since lists
    // are built only when their tab shows.
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(1);
    view.setMeeting(meeting_);
    view.show();

    auto* page = view.findChild<QWidget*>("transcriptPage");
    EXPECT_EQ(view.findChild<QStackedWidget*>()->currentWidget(), page);
    auto* transcript = page->findChild<TranscriptTabWidget*>("transcript");
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(rowData(transcript, Qt::DisplayRole),
              (QStringList{"Hello", "Shall we start with the budget?", "Yes, the budget first."}));

    // A render that changes nothing keeps the list (and the player inside it).
    view.render();
    EXPECT_EQ(page->findChild<QWidget*>("transcript"), transcript);

    // The menu is made without a parent, so the unique_ptr is its only owner. Row 0 belongs to
    // "Speaker 1", as does row 2, so one choice has to relabel both.
    std::unique_ptr<QMenu> speaker(transcript->speakerMenu(0, nullptr));
    auto* ana = actionNamed(speaker.get(), "Ana");
    ASSERT_NE(ana, nullptr);
    ana->trigger();

    ASSERT_EQ(store.meetings().size(), 1u);
    for (const auto& line : store.meetings()[0].transcript) EXPECT_EQ(line.speaker, "Ana");
    EXPECT_FALSE(view.toast().isEmpty());

    // The library hands the stored meeting back; the list follows it.
    view.setMeeting(store.meetings()[0]);
    // This role carries speaker and start time: 65 s becomes 00:01:05 and 71 s becomes 00:01:11.
    EXPECT_EQ(rowData(page->findChild<TranscriptTabWidget*>("transcript"), Qt::AccessibleDescriptionRole),
              (QStringList{"Ana, 00:00:00", "Ana, 00:01:05", "Ana, 00:01:11"}));
    saveScreenshot(view, "detail-transcript");
}

TEST_F(DetailView, ThePlayerSitsAboveTheTranscriptOfARecordedMeeting) {
    // A meeting's audio lives in a folder named after its id under the root, and the meeting
    // stores just the file name. Both must be in place before setMeeting for a player to appear.
    std::filesystem::create_directories(dir_ / meeting_.id.uuidString());
    testsupport::makeTone(dir_.path() / meeting_.id.uuidString() / "system.wav", 440, 2);
    meeting_.systemAudioFile = "system.wav";
    ops_.root = [this] { return dir_.path(); };
    MeetingDetailView view(ops_);
    view.resize(900, 400);
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(1);
    view.setMeeting(meeting_);
    view.show();
    auto* transcript = view.findChild<QWidget*>("transcript");
    auto* player = transcript->findChild<PlayerBar*>();
    ASSERT_NE(player, nullptr);
    saveScreenshot(view, "detail-transcript-player");

    // A changed meeting rebuilds the list around the same player.
    meeting_.transcript.push_back(TranscriptSegment{UUID(), 1, 2, "Speaker 1", "And more"});
    view.setMeeting(meeting_);
    // Pointer equality proves the player was moved into the new list, not recreated, which would
    // lose its position.
    EXPECT_EQ(view.findChild<QWidget*>("transcript")->findChild<PlayerBar*>(), player);
    auto* list = view.findChild<TranscriptTabWidget*>("transcript");
    ASSERT_TRUE(list->seeks());
    QApplication::processEvents();
    // Item views receive mouse input on their viewport, and timeRect is used in its coordinates.
    // Row 1 starts at 1 s and row 0 at 0 s, so the tolerance of 0.25 still tells the two apart.
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->timeRect(1).center());
    EXPECT_NEAR(player->position(), 1, 0.25);
    player->pause();

    // The translation's list has the same player and time buttons: a click seeks it.
    meeting_.translations = {{"French", std::vector<std::string>(meeting_.transcript.size(), "Bonjour")}};
    view.setMeeting(meeting_);
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(2);
    auto* translation = view.findChild<QWidget*>("translation");
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation->findChild<PlayerBar*>(), player) << "the player is not above the translation";
    auto* translated = translation->findChild<TranscriptTabWidget*>();
    ASSERT_NE(translated, nullptr);
    ASSERT_TRUE(translated->seeks());
    // The earlier click left the position near 1 s. Without going back to 0, the check below would
    // pass even if this click did nothing.
    player->seek(0);
    QApplication::processEvents();
    QTest::mouseClick(translated->list()->viewport(), Qt::LeftButton, {}, translated->timeRect(1).center());
    EXPECT_NEAR(player->position(), 1, 0.25);
    player->pause();
    saveScreenshot(view, "detail-translation-player");

    // Back on the transcript, the player is there again.
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(1);
    EXPECT_EQ(view.findChild<QWidget*>("transcript")->findChild<PlayerBar*>(), player);
}

TEST_F(DetailView, ToolbarMenusReachTheOperations) {
    std::vector<std::pair<std::string, std::string>> translated;
    ops_.translate = [&](const UUID&, OutputLanguage l) { translated.emplace_back("translate", l.rawValue()); };
    platform::defaults::UserDefaults::standard()->set("notesMode", "cloud");
    MeetingDetailView view(ops_);
    view.resize(900, 400);
    view.setMeeting(meeting_);
    view.show();
    saveScreenshot(view, "detail-toolbar-cloud");
    EXPECT_TRUE(view.findChild<QPushButton*>("toolbarTranscribe")->isHidden());
    auto* ai = view.findChild<QToolButton*>("ai");
    EXPECT_FALSE(ai->isHidden());
    EXPECT_FALSE(view.findChild<QToolButton*>("askAI")->isHidden());

    for (const char* name : {"ai", "askAI", "export"}) {
        auto* menu = view.findChild<QToolButton*>(name)->menu();
        // popup returns at once, whereas exec would block the test in the menu's own event loop.
        menu->popup(QPoint(0, 0));
        saveScreenshot(*menu, (std::string("detail-menu-") + name).c_str());
        menu->hide();
    }
    // The languages sit in a submenu, reached through the action that opens it.
    auto* translateTo = actionNamed(ai->menu(), "Translate transcript to")->menu();
    actionNamed(translateTo, "French")->trigger();
    EXPECT_EQ(translated, (std::vector<std::pair<std::string, std::string>>{{"translate", "French"}}));
    // Tab 2 is Translation: asking for a translation also brings it to the front.
    EXPECT_EQ(view.findChild<QTabBar*>("tabs")->currentIndex(), 2);
    actionNamed(ai->menu(), "Transcribe again")->trigger();
    EXPECT_EQ(calls_.back(), "transcribe");

    // Notes off: no AI menu; without lines the toolbar offers "Transcribe".
    platform::defaults::UserDefaults::standard()->set("notesMode", "off");
    meeting_.transcript.clear();
    view.setMeeting(meeting_);
    // Reuses the pointer from before the change: the toolbar hides its buttons and keeps them,
    // while their menus may be rebuilt.
    EXPECT_TRUE(ai->isHidden());
    EXPECT_TRUE(view.findChild<QToolButton*>("askAI")->isHidden());
    EXPECT_FALSE(view.findChild<QPushButton*>("toolbarTranscribe")->isHidden());

    std::vector<std::filesystem::path> revealed;
    ops_.root = [this] { return dir_.path(); };
    ops_.showInFileManager = [&](const std::filesystem::path& p) { revealed.push_back(p); };
    // A second view is needed because the first copied the operations before root and
    // showInFileManager were set.
    MeetingDetailView other(ops_);
    other.setMeeting(meeting_);
    auto* exportMenu = other.findChild<QToolButton*>("export")->menu();
    EXPECT_FALSE(actionNamed(exportMenu, "Transcript (.txt)")->isEnabled());
    // Relies on the folder entry being the last action of the menu; an action added after it would
    // be triggered instead.
    exportMenu->actions().back()->trigger();
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{dir_.path() / meeting_.id.uuidString()}));
}

// The lines of the notes sit 6 points apart whatever their form: none is drawn taller than its
// text needs at the width it gets, so no gap opens under a wrapped or a short line.
TEST_F(DetailView, NotesLinesTakeOnlyTheRoomTheirTextNeeds) {
    meeting_.summary =
        "## Summary\nThe team reviewed the **roadmap**, the storage delay and the hiring plan. See [the doc](https://x.org).\n\n"
        "## Key points\n- Storage slipped by *two weeks*\n- The Tokyo team is ready\n  - nested `retry()` point\n"
        "1. First numbered point\n2. Second numbered point\n## Action items\n- [ ] Ana: draft the plan\n"
        "- [x] Kenji: confirm the schedule\n- [ ] Bo: update the roadmap page with the new dates and send a note to every "
        "stakeholder who was not present in this meeting so they know\n";
    MeetingDetailView view(ops_);
    view.resize(700, 620);
    view.setMeeting(meeting_);
    view.show();
    QApplication::processEvents();
    auto* notes = view.findChild<MarkdownText*>("notes");
    QWidget* previous = nullptr;
    // Children come in the order they were added, which is taken as top to bottom when each is
    // compared with the one before.
    for (auto* child : notes->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(child->property("markdownKind").toString().toStdString());
        // A bullet or check item: its text is the row's last label.
        QWidget* text = qobject_cast<QLabel*>(child) ? child : child->findChildren<QLabel*>().back();
        EXPECT_LE(text->height(), text->heightForWidth(text->width()));
        if (previous) {
            // QRect::bottom() is top + height - 1, hence the extra 1. A row at 0 with height 20
            // has its bottom at 19; if the next starts at 26, the gap is 26 - 19 - 1 = 6, the most
            // allowed.
            EXPECT_LE(child->geometry().top() - previous->geometry().bottom() - 1, 6);
        }
        previous = child;
    }
    saveScreenshot(view, "detail-notes-spacing");
}

}  // namespace
}  // namespace ostrel::ui
