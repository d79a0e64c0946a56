// The detail view's tabs, menus and player bar, rendered offscreen; screenshots go to
// build/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QTest>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "app/ui/testing/WidgetTesting.h"
#include "app/core/meetingdetail/TranslationTab.h"
#include "app/ui/meetingdetail/MeetingDetailTabs.h"
#include "app/ui/meetingdetail/PlayerBar.h"
#include "app/core/recording/RecordingExport.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::ui {
namespace {

QApplication& application() { return widgettest::testApplication(); }

// Shows the widget itself, so callers need not have done so. The ASSERT returns from this helper
// alone: a picture that cannot be saved marks the test as failed, but the test goes on.
void screenshot(QWidget* widget, const QString& name) {
    widget->show();
    ASSERT_TRUE(widgettest::saveScreenshot(*widget, name, widget->palette().window().color())) << name.toStdString();
}

// A line lasts two seconds whatever its text; the tests look at `start` only.
TranscriptSegment line(double start, std::string speaker, std::string text) {
    TranscriptSegment s;
    s.start = start;
    s.end = start + 2;
    s.speaker = std::move(speaker);
    s.text = std::move(text);
    return s;
}

// The sample the tests vary. The second attendee has only an address, so menus must fall back to
// it, and the last line starts past the hour, so its time needs three parts. It names no recording
// files: a test that needs sound or film adds them itself.
Meeting meeting() {
    Meeting m;
    m.title = "Weekly sync";
    m.platform = Platform::meet;
    m.startedAt = Date(std::chrono::seconds(1738328400));
    m.attendees = {{"Ana Petrauskė", "ana@example.com"}, {std::nullopt, "bo@example.com"}};
    m.transcript = {line(0, "Speaker 1", "Good morning, shall we start with the release?"),
                    line(4.2, "Ana Petrauskė", "Yes. The build passed last night, and the notes are written."),
                    line(61.5, "Me", "Then we ship on Thursday."),
                    line(3725.9, "Speaker 2", "One more thing about the translation of the manual.")};
    // French covers two of the four transcript lines and German none, so a partial and an empty
    // translation can both be tested.
    m.translations = {{"French", {"Bonjour, on commence par la sortie ?", "Oui. La compilation est passée hier soir."}},
                      {"German", {}}};
    m.summary = "## Summary";
    return m;
}

// Makes sure the QApplication exists before a test body builds its first widget, which Qt
// requires.
class DetailTabsTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

// The texts the list's rows hold, in order.
QStringList rowTexts(const TranscriptTabWidget& tab) {
    QStringList texts;
    auto* model = tab.list()->model();
    for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, 0).data().toString();
    return texts;
}

TEST_F(DetailTabsTest, TranscriptTab) {
    Meeting m = meeting();
    TranscriptTabWidget tab(m, nullptr, "Me");
    tab.resize(640, 420);
    tab.show();
    // Lets the pending show and layout events run, so that the row rectangles asked for below are
    // those of a laid out list.
    QApplication::processEvents();
    ASSERT_EQ(rowTexts(tab).size(), 4);
    EXPECT_EQ(rowTexts(tab)[2], "Then we ship on Thursday.");
    // A screen reader reads the line, then who said it and when.
    auto* model = tab.list()->model();
    // 3725.9 s is 1 h, 2 min and 5.9 s; the fraction is cut, not rounded, which gives 01:02:05 and
    // not 01:02:06.
    EXPECT_EQ(model->index(3, 0).data(Qt::AccessibleDescriptionRole).toString(), "Speaker 2, 01:02:05");

    QSignalSpy seeks(&tab, &TranscriptTabWidget::seekRequested);
    auto* viewport = tab.list()->viewport();
    // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list around it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tab.timeRect(2).center());
    EXPECT_EQ(seeks.size(), 0) << "no player yet";
    // A plain widget will do: clicks on a time start to count once the tab has a bar, whatever the
    // bar is.
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    tab.setPlayerBar(bar);
    // The bar takes 40 pixels from the list. The layout must settle before the next click, and
    // `timeRect` is asked again instead of reusing the earlier rectangle.
    QApplication::processEvents();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tab.timeRect(2).center());
    // ASSERT and not EXPECT, because the next line indexes the first recorded signal.
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_EQ(seeks[0][0].toDouble(), 61.5);
    // Return plays from the current row.
    tab.list()->setCurrentIndex(model->index(1, 0));
    QTest::keyClick(tab.list(), Qt::Key_Return);
    ASSERT_EQ(seeks.size(), 2);
    EXPECT_DOUBLE_EQ(seeks[1][0].toDouble(), 4.2);

    QSignalSpy renames(&tab, &TranscriptTabWidget::renameRequested);
    // Row 3 is the line of "Speaker 2". The menu is never popped up: its actions are read and
    // triggered directly, so no menu loop blocks the test.
    std::unique_ptr<QMenu> menu(tab.speakerMenu(3, nullptr));
    QStringList offered;
    for (auto* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) offered << action->text();
    // The named attendee comes by name, the unnamed one by address, then the user's own label,
    // then free entry.
    EXPECT_EQ(offered, (QStringList{"Ana Petrauskė", "bo@example.com", "Me", "Other name…"}));
    // Indexes here count the actions skipped above too: entry 0 is not one of those offered, so
    // Ana, first in `offered`, is action 1.
    menu->actions()[1]->trigger();
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0][0].toString(), "Speaker 2");
    EXPECT_EQ(renames[0][1].toString(), "Ana Petrauskė");

    // Selected rows copy as their texts, in order, one a line.
    tab.list()->clearSelection();
    // Row 2 is selected before row 0 on purpose: the copied text must follow the order of the
    // rows, not that of the selecting.
    tab.list()->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
    tab.list()->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
    QTest::keyClick(tab.list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Good morning, shall we start with the release?\nThen we ship on Thursday.");
    // The time and the speaker do not overlap the text, nor each other.
    EXPECT_FALSE(tab.timeRect(0).intersects(tab.speakerRect(0)));
    EXPECT_LT(tab.speakerRect(0).bottom(), tab.list()->visualRect(model->index(0, 0)).bottom());
    screenshot(&tab, "meetingdetail-transcript");
    // A menu that was never popped up has not been given its size yet, so it is set before the
    // picture is taken.
    menu->adjustSize();
    screenshot(menu.get(), "meetingdetail-speaker-menu");
}

TEST_F(DetailTabsTest, RenameDialogPrefillsNamedSpeakersOnly) {
    // A numbered label such as "Speaker 2" is no name worth keeping, so the field starts empty; a
    // real name is offered for editing.
    for (auto [speaker, prefill] : {std::pair{"Speaker 2", ""}, std::pair{"Ana", "Ana"}}) {
        std::string seen;
        // `askName` blocks in the dialog's own event loop, so the typing is queued beforehand and
        // runs inside that loop. The speaker is copied under a new name because a structured
        // binding cannot be captured directly before C++20.
        QTimer::singleShot(0, [&, speakerName = speaker] {
            auto* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<QLineEdit*>("name");
            seen = field->text().toStdString();
            // Made a std::string first: comparing two char pointers would compare addresses, not
            // texts.
            if (std::string(speakerName) == "Speaker 2") screenshot(dialog, "meetingdetail-rename");
            field->setText("  Bo ");
            // The dialog is known here only as a QWidget, so its `accept` slot is called by name
            // through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        auto typed = TranscriptTabWidget::askName(nullptr, speaker);
        EXPECT_EQ(seen, prefill);
        EXPECT_EQ(typed, "  Bo ");  // trimmed by the relabelling
    }
}

// Goes through four states: a stored translation without lines, a partial one, none while a
// translation is running, and translation turned off.
TEST_F(DetailTabsTest, TranslationTabStates) {
    Meeting m = meeting();
    auto shown = translationTab(m, "German", "cloud", false);
    TranslationTabWidget translation(m, shown, "Me");
    translation.resize(640, 360);
    auto* picker = translation.findChild<QComboBox*>("language");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), "German");
    auto* another = translation.findChild<QToolButton*>("another");
    ASSERT_NE(another, nullptr);
    // The menu holds 14 languages when nothing is translated, as checked further down; French and
    // German are already there, so 14 - 2 = 12 remain.
    EXPECT_EQ(another->menu()->actions().size(), 12);
    EXPECT_GE(widgettest::menuArrowClearance(*another), 3) << "the arrow beside the text, not over it";
    translation.show();
    screenshot(&translation, "meetingdetail-translation");

    auto french = translationTab(m, "French", "cloud", false);
    TranslationTabWidget frenchTab(m, french, "Me");
    ASSERT_NE(frenchTab.transcript(), nullptr);
    // French has texts for the first two lines only. The third row must then show the original
    // line, not an empty one.
    const auto texts = rowTexts(*frenchTab.transcript());
    EXPECT_TRUE(texts.contains("Bonjour, on commence par la sortie ?"));
    EXPECT_TRUE(texts.contains("Then we ship on Thursday."));

    // Without translations there is no language to pick, so the tab offers `translateTo` in place
    // of `another`; the last argument, true, marks a translation as running.
    m.translations.clear();
    TranslationTabWidget none(m, translationTab(m, "", "local", true), "Me");
    none.resize(640, 300);
    auto* translateTo = none.findChild<QToolButton*>("translateTo");
    ASSERT_NE(translateTo, nullptr);
    EXPECT_GE(widgettest::menuArrowClearance(*translateTo), 3);
    EXPECT_FALSE(translateTo->isEnabled());  // busy
    EXPECT_EQ(translateTo->menu()->actions().size(), 14);
    none.show();
    screenshot(&none, "meetingdetail-translation-none");

    TranslationTabWidget off(m, translationTab(m, "", "off", false), "Me");
    off.resize(640, 300);
    QSignalSpy settings(&off, &TranslationTabWidget::settingsRequested);
    // With translation off, the push button leads to the settings and does not start a
    // translation.
    off.findChild<QPushButton*>()->click();
    EXPECT_EQ(settings.size(), 1);
    off.show();
    screenshot(&off, "meetingdetail-translation-off");
}

TEST_F(DetailTabsTest, DetailsTab) {
    Meeting m = meeting();
    m.organizer = "ana@example.com";
    m.eventStart = Date(std::chrono::seconds(1738332000));
    m.eventEnd = Date(std::chrono::seconds(1738333800));
    m.joinURL = "https://meet.example.com/abc-defg-hij";
    m.agenda = "Release plan and the manual.";
    // Only the names matter to this tab's test; no such files are made.
    m.systemAudioFile = "system.m4a";
    m.micAudioFile = "mic.m4a";
    m.deliveries = std::vector<Delivery>{{"Zapier", "meeting.notes_ready", Date(std::chrono::seconds(1738332000)), 204, {}},
                                         {"Slack", "meeting.transcribed", Date(std::chrono::seconds(1738332060)), 503, {}}};
    DetailsTabWidget details(m);
    details.resize(640, 620);
    // Stays false both when no label reads "HTTP 503" and when that label lacks the colour, so the
    // one check below covers a missing label as well as a wrong style.
    bool red = false;
    for (auto* l : details.findChildren<QLabel*>())
        if (l->text() == "HTTP 503") red = l->styleSheet().contains("#d12f2f");
    EXPECT_TRUE(red);
    details.show();
    screenshot(&details, "meetingdetail-details");
}

TEST_F(DetailTabsTest, ExportAndAskAIMenus) {
    Meeting m = meeting();
    Integration slack;
    slack.name = "Slack";
    QMenu exportMenu;
    std::vector<std::string> chosen;
    fillExportMenu(&exportMenu, ostrel::exportMenu(m, {slack}), [&](const ExportMenuItem& item) { chosen.push_back(item.label); });
    QStringList texts;
    for (auto* a : exportMenu.actions()) texts << (a->isSeparator() ? "--" : a->text());
    // German is offered although its translation has no lines: being in the list of translations
    // is enough.
    EXPECT_EQ(texts, (QStringList{"Transcript (.txt)", "French transcript (.txt)", "German transcript (.txt)",
                                  "Notes (.md)", "Notes (.txt)", "--", "Recording (.m4a)", "--", "Send to Slack", "--",
                                  "Show recording in folder"}));
    // Separators count in these indexes: entry 6 is the recording, listed but disabled because the
    // sample has no audio, and entry 8 is "Send to Slack".
    EXPECT_FALSE(exportMenu.actions()[6]->isEnabled());
    exportMenu.actions()[8]->trigger();
    EXPECT_EQ(chosen, std::vector<std::string>{"Send to Slack"});
    exportMenu.adjustSize();
    screenshot(&exportMenu, "meetingdetail-export-menu");

    QMenu ask;
    std::vector<std::pair<std::string, bool>> handOffs;
    // An empty assistant stands for the copy meant for any AI and is recorded as "any"; the flag
    // tells whether the transcript goes along.
    fillAskAIMenu(&ask, aiMenus(m, "cloud", false, false), [&](std::optional<askai::Assistant> a, bool transcript) {
        handOffs.emplace_back(a ? a->displayName() : "any", transcript);
    });
    // Triggered by text, since "Notes only" occurs once for Claude and once for ChatGPT. Together
    // with the copy entry that makes three hand-offs, in menu order.
    for (auto* a : ask.actions())
        if (a->text() == "Copy for any AI" || a->text() == "Notes only") a->trigger();
    EXPECT_EQ(handOffs, (std::vector<std::pair<std::string, bool>>{{"Claude", false}, {"ChatGPT", false}, {"any", true}}));
    ask.adjustSize();
    screenshot(&ask, "meetingdetail-askai-menu");
}

// The save panel of every export: the filter and extension of what it saves (a recording is no
// text file), the extension given to a name typed without one, and the folder it opens in: the
// documents folder at first, then wherever the user saved last; never the program's working folder.
TEST_F(DetailTabsTest, TheSavePanelOffersTheTypeItSavesAndOpensWhereTheUserSaved) {
    testsupport::TempDir scratch("panel");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString elsewhere = QString::fromStdString((scratch.path() / "exports").string());
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString startedIn = QDir::currentPath();
    // The working folder becomes one that no case expects, so a panel that fell back to it would
    // fail the check of the folder.
    QDir::setCurrent(QString::fromStdString(scratch.path().string()));

    struct Case {
        std::string_view contentType;
        QString filter, suffix;
        QString typed;      // what the user types as the file's name
        QString openedIn;   // the folder the panel shows first
        QString saved;      // the path handed back
    };
    // The order matters, as each case opens where the one before it saved. The film is typed with
    // a full path into `elsewhere`, so it still opens in the documents folder, and the two after
    // it open in `elsewhere`. "notes.md" already has its extension and must not get a second one.
    const std::vector<Case> cases = {
        {contentTypeMPEG4Audio, "Audio (*.m4a)", "m4a", "call", documents, documents + "/call.m4a"},
        {contentTypeMPEG4Movie, "Video (*.mp4)", "mp4", elsewhere + "/film", documents, elsewhere + "/film.mp4"},
        {contentTypeMarkdown, "Markdown (*.md)", "md", "notes.md", elsewhere, elsewhere + "/notes.md"},
        {contentTypePlainText, "Text (*.txt)", "txt", "transcript", elsewhere, elsewhere + "/transcript.txt"},
    };
    QWidget parent;
    // One chooser serves all the cases, so what it opens with can follow from the earlier saves.
    auto choose = fileDialogChooser(&parent);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType));
        QStringList filters;
        QString suffix, folder;
        // Runs inside the panel's modal loop, while `choose` is still waiting; the locals and the
        // case it refers to are therefore alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            folder = dialog->directory().absolutePath();
            // "fileNameEdit" is the object name Qt gives the name field in its own file dialog; a
            // native panel has no such child.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(c.typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        auto chosen = choose("proposed", c.contentType);
        EXPECT_EQ(filters, QStringList{c.filter});
        EXPECT_EQ(suffix, c.suffix);
        EXPECT_EQ(folder, c.openedIn);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(QString::fromStdString(chosen->string()), c.saved);
    }

    // A cancelled panel chooses nothing.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(choose("proposed", contentTypePlainText).has_value());
    QDir::setCurrent(startedIn);
}

TEST_F(DetailTabsTest, AssistantIconsFromInstalledApplications) {
    testsupport::TempDir data;
    std::filesystem::create_directories(data / "applications");
    QPixmap red(32, 32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((data / "chat.png").string())));
    testsupport::writeFile(data / "applications/com.openai.chat.desktop",
                           "[Desktop Entry]\nType=Application\nName=ChatGPT\nExec=true\nIcon=" + (data / "chat.png").string() + "\n");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path().string()));
    // Points the system-wide search at a folder that does not exist, so applications installed on
    // the machine running the test cannot change the result.
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((data / "none").string()));
    QIcon chat = assistantIcon(askai::Assistant::chatGPT);
    ASSERT_FALSE(chat.isNull());
    // QIcon scales an image down but not up, so the 32 pixel source is what makes a full 16 by 16
    // possible.
    EXPECT_EQ(chat.pixmap(16, 16).size(), QSize(16, 16));
    EXPECT_TRUE(assistantIcon(askai::Assistant::claude).isNull());
    // The id is given without ".desktop", and the path of the entry comes back.
    auto found = systemDesktop().findApplication("com.openai.chat");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->ends_with("applications/com.openai.chat.desktop"));
    EXPECT_FALSE(systemDesktop().findApplication("com.anthropic.claudefordesktop"));

    QMenu ask;
    fillAskAIMenu(&ask, aiMenus(meeting(), "cloud", false, false), [](auto, bool) {});
    ask.adjustSize();
    screenshot(&ask, "meetingdetail-askai-menu-icons");
    // The environment belongs to the whole process, so later tests would otherwise still search
    // this test's folders.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

TEST_F(DetailTabsTest, AIMenu) {
    QMenu menu;
    std::vector<std::pair<AIMenuAction, std::string>> chosen;
    // An action that takes no language passes none, recorded here as an empty text.
    fillAIMenu(&menu, [&](AIMenuAction action, std::optional<OutputLanguage> language) {
        chosen.emplace_back(action, language ? std::string(language->rawValue()) : "");
    });
    auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Write notes in");
    EXPECT_EQ(actions[1]->text(), "Translate transcript to");
    auto translateTo = actions[1]->menu()->actions();
    ASSERT_EQ(translateTo.size(), 14);
    EXPECT_EQ(translateTo[13]->text(), "Greek");
    // Entry 1 of the submenu is French; action 3 of the main menu has no submenu and fires by
    // itself.
    translateTo[1]->trigger();
    actions[3]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::pair<AIMenuAction, std::string>>{{AIMenuAction::translate, "French"},
                                                                         {AIMenuAction::transcribeAgain, ""}}));
    menu.adjustSize();
    screenshot(&menu, "meetingdetail-ai-menu");
}

TEST_F(DetailTabsTest, PlayerBars) {
    testsupport::TempDir dir;
    testsupport::makeTone(dir / "system.wav", 440, 2);
    Meeting m = meeting();
    m.systemAudioFile = "system.wav";
    // Created without a parent, so the test owns the bar and must delete it.
    std::unique_ptr<PlayerBar> audio(PlayerBar::create(playbackSource(m, dir.path())));
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->hasVideo());
    EXPECT_EQ(audio->height(), 40);
    // The target must lie before the end of the mix, because `play`, which `seek` calls, rewinds a
    // mix that stands at its end.
    audio->seek(1.25);
    // The sink may read ahead by 48000 bytes, which is 0.5 s of 16-bit mono at 48000 Hz. With a
    // full buffer the mix stands at 1.75 and `position` takes off 0.5, giving 1.25; without that
    // subtraction the tolerance would be exceeded.
    EXPECT_NEAR(audio->position(), 1.25, 0.25);
    audio->seek(-3);  // plays from the start
    EXPECT_NEAR(audio->position(), 0, 0.25);
    audio->pause();
    EXPECT_FALSE(audio->playing());
    audio->resize(640, 40);
    audio->show();
    screenshot(audio.get(), "meetingdetail-player-audio");

    // A video wins over audio tracks: the tone is still named, yet `create` takes the film branch
    // and builds no mix.
    m.videoFile = "meeting.mp4";  // missing: not detected here
    std::unique_ptr<PlayerBar> film(PlayerBar::create(playbackSource(m, dir.path())));
    ASSERT_TRUE(film);
    EXPECT_TRUE(film->hasVideo());
    EXPECT_EQ(film->height(), 260);

    // No audio or video is named, so the source is empty and `create` returns before it builds
    // anything.
    Meeting nothing = meeting();
    EXPECT_EQ(PlayerBar::create(playbackSource(nothing, dir.path())), nullptr);
}

}  // namespace
}  // namespace ostrel::ui
