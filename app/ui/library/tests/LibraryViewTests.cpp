/*
 * Runs the real `LibraryView` against a small in-memory store and checks what its rows,
 * placeholders, detail and scroll bar show. The fixture supplies the view's callbacks as lambdas
 * over its own members, so a test changes a member, refreshes, and reads the result from the
 * widgets. Since the view's constructor already refreshes, state meant for the first display is
 * set before the view is made. One test goes down to the pixels, grabbing a selected row and
 * measuring the contrast of its text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/ui/testing/WidgetTesting.h"
#include "app/ui/detail/MeetingDetailView.h"
#include "app/ui/library/LibraryView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/TempDir.h"

namespace ostrel::ui {
namespace {

using namespace std::chrono_literals;

// Qt needs the application object before any widget is created, so `SetUp` calls this first.
QApplication& app() { return widgettest::testApplication(); }

void saveScreenshot(QWidget& w, const char* name) { widgettest::saveScreenshot(w, name); }

// A store, selection and pipeline of the test's own, as the application state would hold them.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The standard defaults are shared by the whole process. They are swapped for a file in
        // the test's own directory, and the former ones are kept for `TearDown` to put back.
        previous_ = platform::defaults::UserDefaults::setStandard(
            std::make_shared<platform::defaults::UserDefaults>(dir_ / "defaults.json"));
        platform::defaults::UserDefaults::standard()->set("notesMode", "cloud");
        Date base = *parseISO8601("2025-03-04T10:00:00Z");
        // Each meeting starts `hoursAgo` before `base`, so the calls below, with 0, 24 and 48,
        // fill the store newest first.
        auto add = [&](const char* title, MeetingStatus status, int hoursAgo, std::chrono::seconds length) {
            Meeting m;
            m.title = title;
            m.status = status;
            m.startedAt = base - std::chrono::hours(hoursAgo);
            m.endedAt = m.startedAt + length;
            m.platform = Platform::meet;
            meetings_.push_back(m);
        };
        add("Été planning", MeetingStatus::ready, 0, 3725s);
        add("Weekly sync", MeetingStatus::failed, 24, 1800s);
        add("Customer call", MeetingStatus::transcribed, 48, 2400s);
        meetings_[0].summary = "## Summary\n- Launch in **June**";
        meetings_[0].videoFile = "meeting.mp4";
        // The word "budget" occurs only in this transcript, not in a title, so the search test can
        // tell that transcripts are searched.
        meetings_[2].transcript.push_back(TranscriptSegment{UUID(), 0, 2, "Speaker 1", "The budget is approved"});
        // The written return type matters: without it the lambda would return a copy of the
        // vector. This and the callbacks below read the members when called, so later changes
        // reach an existing view at its next refresh.
        ops_.meetings = [this]() -> const std::vector<Meeting>& { return meetings_; };
        ops_.root = [this] { return dir_.path(); };
        ops_.selection = [this] { return selection_; };
        ops_.setSelection = [this](std::optional<UUID> id) { selection_ = id; };
        ops_.busy = [this] { return busy_; };
        ops_.recordingID = [this] { return recording_; };
        ops_.deleteMeeting = [this](const UUID& id) {
            // The store drops the selection together with its meeting; the view doesn't clear it
            // after a deletion.
            if (selection_ == id) selection_.reset();
            std::erase_if(meetings_, [&](const Meeting& m) { return m.id == id; });
        };
    }
    void TearDown() override { platform::defaults::UserDefaults::setStandard(previous_); }

    QStringList titles(LibraryView& view) {
        QStringList out;
        for (int i = 0; i < view.list()->model()->rowCount(); ++i) out << rowData(view, i, Qt::AccessibleTextRole).toString();
        return out;
    }
    QVariant rowData(LibraryView& view, int row, int role) { return view.list()->model()->index(row, 0).data(role); }
    // Changes the selection model as a click would, so the view's own handler runs and passes the
    // id on to `selection_`.
    void select(LibraryView& view, int row) {
        view.list()->selectionModel()->select(view.list()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
    // Answers the deletion question with the button of `role`.
    void answerDeletion(LibraryView& view, QMessageBox::ButtonRole role) {
        // The signal comes before the box's `exec` blocks, so the click is queued with a zero
        // timer and runs inside the box's event loop. The connection serves one question only; a
        // second call with another role isn't answered by the first one's handler.
        QObject::connect(&view, &LibraryView::confirmationShown, &view, [role](QWidget* dialog) {
            QTimer::singleShot(0, dialog, [dialog, role] {
                auto* box = static_cast<QMessageBox*>(dialog);
                for (auto* b : box->buttons())
                    if (box->buttonRole(b) == role) b->click();
            });
        }, Qt::SingleShotConnection);
    }

    testsupport::TempDir dir_;
    std::shared_ptr<platform::defaults::UserDefaults> previous_;
    std::vector<Meeting> meetings_;
    std::optional<UUID> selection_;
    std::map<UUID, std::string> busy_;
    std::optional<UUID> recording_;
    LibraryOperations ops_;
};

TEST_F(Library, RowsSearchAndSelection) {
    // The third meeting has the stored status `transcribed`, but its row has to show this text
    // while the work goes on.
    busy_[meetings_[2].id] = "Writing notes";
    // The recorded meeting is also the failed one: the live mark and the failure flag are
    // independent, and row 1 must report both.
    recording_ = meetings_[1].id;
    LibraryView view(ops_);
    view.resize(1080, 700);
    view.show();
    EXPECT_EQ(titles(view), (QStringList{"Été planning", "Weekly sync", "Customer call"}));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The start is 10:00 UTC, so the expected
    // noon holds in a zone two hours ahead. A narrow no-break space stands before PM.
    EXPECT_EQ(rowData(view, 0, meetingFactsRole), QStringLiteral("Mar 4, 2025, 12:00\u202FPM  \u00B7  01:02:05  \u25B6"));
    EXPECT_EQ(rowData(view, 0, meetingStatusRole), "Notes ready");
    EXPECT_EQ(rowData(view, 1, meetingStatusRole), "Failed");
    EXPECT_EQ(rowData(view, 2, meetingStatusRole), "Writing notes");
    EXPECT_TRUE(rowData(view, 1, meetingFailedRole).toBool());
    EXPECT_FALSE(rowData(view, 2, meetingFailedRole).toBool());
    EXPECT_TRUE(rowData(view, 1, meetingLiveRole).toBool());
    EXPECT_FALSE(rowData(view, 0, meetingLiveRole).toBool());
    EXPECT_EQ(view.detailPlaceholder(), "Select a meeting");
    EXPECT_FALSE(view.emptyLibraryShown());

    // Covers the whole round: list, `setSelection`, refresh, detail.
    select(view, 0);
    EXPECT_EQ(selection_, meetings_[0].id);
    EXPECT_EQ(view.detailPlaceholder(), "");
    EXPECT_EQ(view.detail()->meeting()->title, "Été planning");
    saveScreenshot(view, "library");

    // Typed key by key, so the list is filtered again after each letter. Capitals find the
    // lower-case letters, accents included.
    QTest::keyClicks(view.searchField(), "ÉTÉ");
    EXPECT_EQ(titles(view), QStringList{"Été planning"});
    // Accents count: a plain "e" doesn't match "é".
    view.searchField()->setText("ete");
    EXPECT_EQ(titles(view), QStringList{});
    EXPECT_FALSE(view.emptyLibraryShown());  // only an empty store shows the placeholder
    view.searchField()->setText("BUDGET");
    EXPECT_EQ(titles(view), QStringList{"Customer call"});
    view.searchField()->clear();
    EXPECT_EQ(titles(view), (QStringList{"Été planning", "Weekly sync", "Customer call"}));

    selection_ = UUID();  // an id no meeting has
    view.refresh();
    EXPECT_EQ(view.detailPlaceholder(), "Select a meeting");
    EXPECT_TRUE(view.list()->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(Library, DeletingAsksFirst) {
    // Set before the view exists, so its first refresh already selects the row.
    selection_ = meetings_[0].id;
    LibraryView view(ops_);
    answerDeletion(view, QMessageBox::RejectRole);
    view.askToDelete(meetings_[0].id);
    EXPECT_EQ(meetings_.size(), 3u);
    EXPECT_EQ(selection_, meetings_[0].id);

    // The same question again, now confirmed: the row, the selection and the detail must all go.
    answerDeletion(view, QMessageBox::DestructiveRole);
    view.askToDelete(meetings_[0].id);
    EXPECT_EQ(titles(view), (QStringList{"Weekly sync", "Customer call"}));
    EXPECT_FALSE(selection_);
    EXPECT_EQ(view.detailPlaceholder(), "Select a meeting");

    // The meeting being recorded is never deleted, and no question is asked.
    recording_ = meetings_[0].id;
    bool asked = false;
    // If the question did appear, this would dismiss it, so the test would fail on `asked` instead
    // of hanging in the box's event loop.
    QObject::connect(&view, &LibraryView::confirmationShown, &view, [&](QWidget* d) {
        asked = true;
        QTimer::singleShot(0, d, [d] { static_cast<QMessageBox*>(d)->reject(); });
    });
    view.askToDelete(meetings_[0].id);
    EXPECT_FALSE(asked);
    EXPECT_EQ(meetings_.size(), 2u);
}

TEST_F(Library, ARedrawKeepsThePlaceInALongList) {
    // Adds copies of the first three meetings in turn, 63 in all. Each copy gets an id of its own,
    // because the view tells meetings apart by id.
    for (int i = 0; i < 60; ++i) meetings_.push_back(meetings_[i % 3]), meetings_.back().id = UUID();
    LibraryView view(ops_);
    view.resize(1080, 500);
    view.show();
    // Lets the pending layout run, as the scroll bar has no range before it.
    QApplication::processEvents();
    auto* bar = view.list()->verticalScrollBar();
    // Without a real range the half-way place would be 0, and the check at the end would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(bar->maximum() / 2);
    int place = bar->value();
    // Ids and order stay the same, so the model updates its rows in place and this covers the path
    // without a reset.
    busy_[meetings_[0].id] = "Transcribing";  // a step starts somewhere: the list redraws
    view.refresh();
    EXPECT_EQ(bar->value(), place);
}

// Relative luminance and contrast ratio of two colours, as readability guidelines measure them.
double luminance(QColor c) {
    // Undoes the sRGB curve so that the weights below apply to linear light.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every line of the selected row reads on the selection's colour as well as the selection's own
// text does: its title, its facts and its status, the red word of a failed meeting included.
TEST_F(Library, TheSelectedRowIsReadable) {
    LibraryView view(ops_);
    view.resize(1080, 700);
    view.show();
    // Row 0 has an ordinary status; row 1 is the failed meeting, whose status is red when not
    // selected.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        select(view, row);
        QApplication::processEvents();
        const QRect rect = view.list()->visualRect(view.list()->model()->index(row, 0));
        const QImage image = view.list()->viewport()->grab(rect).toImage();
        // Two pixels from the left edge lies inside the row's margin of 8, where no text is drawn.
        const QColor background = image.pixelColor(2, image.height() / 2);
        // The text lines: bands of pixel rows that differ from the background, each with its
        // strongest contrast.
        std::vector<double> lines;
        // A pixel row that stands out after a blank one opens a new entry; those following it only
        // raise that entry's maximum. Blank, text, text, blank, text therefore gives two lines.
        bool inLine = false;
        for (int y = 0; y < image.height(); ++y) {
            double strongest = 0;
            for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
            // Slightly above 1, so that tiny colour differences in the background don't count as
            // text.
            if (strongest > 1.05) {
                if (!inLine) lines.push_back(0);
                lines.back() = std::max(lines.back(), strongest);
            }
            inLine = strongest > 1.05;
        }
        // Fewer bands would mean that a line is missing or runs into its neighbour, and the
        // comparison below would no longer cover all three.
        ASSERT_EQ(lines.size(), 3u) << "title, facts and status";
        const QPalette palette = view.list()->palette();
        const double platform = contrast(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
        // Leaves 5 percent for text whose strongest pixel falls a little short of the full colour:
        // a palette contrast of 5.0 asks for at least 4.75.
        for (double c : lines) EXPECT_GE(c, 0.95 * platform) << "the selection's own text reads at " << platform;
    }
    saveScreenshot(view, "library-selected-failed");
}

// With no meetings both placeholders show at once, one over the list and one in the detail column.
TEST_F(Library, EmptyStore) {
    meetings_.clear();
    LibraryView view(ops_);
    view.resize(1080, 700);
    view.show();
    EXPECT_TRUE(view.emptyLibraryShown());
    EXPECT_EQ(view.detailPlaceholder(), "Select a meeting");
    saveScreenshot(view, "library-empty");
}

}  // namespace
}  // namespace ostrel::ui
