/*
 * Shows the meetings as a filtered list beside the detail of the selected one, and holds no copy
 * of the application's state beyond the rows on screen. A redraw reads that state through the
 * callbacks in `ops_`, turns the meetings that match the search into rows, hands them to the
 * model, then puts selection, scroll place and detail back in line. User actions go the other way:
 * a click or a confirmed deletion calls a callback, and the refresh after it reads the result
 * back. `rebuilding_` separates the two directions, so that selection changes made by a redraw
 * aren't taken for the user's.
 */
#include "app/ui/library/LibraryView.h"

#include <algorithm>
#include <cmath>

#include <QAbstractListModel>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/core/library/LibrarySearch.h"
#include "app/core/library/MeetingRowModel.h"
#include "app/ui/detail/EmptyState.h"
#include "app/ui/detail/MeetingDetailView.h"
#include "app/ui/meetingdetail/ItemPanelDelegate.h"

namespace ostrel::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The height a label gives a line of text in `font`.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

}  // namespace

// The rows as plain values: a change rebuilds the vector, never a widget, so that a library of
// thousands of meetings redraws as fast as the screenful it shows.
class MeetingListModel : public QAbstractListModel {
public:
    // The id is kept as text because `update` compares it and `data` returns it under
    // `meetingIDRole`; the view parses it back to a UUID.
    struct Row {
        QString id;
        MeetingRowModel row;
    };

    // Takes the new rows: the same meetings in the same order are updated in place, which keeps
    // the view's current row (the keys walk from it); any other change resets the list. Whether
    // it was reset.
    bool update(std::vector<Row> rows) {
        // Only ids are compared, so a changed title or status still counts as the same list. The
        // size test comes first because `std::equal` with three iterators would otherwise read
        // past the end of a shorter `rows_`.
        const bool same = rows.size() == rows_.size() &&
                          std::equal(rows.begin(), rows.end(), rows_.begin(),
                                     [](const Row& a, const Row& b) { return a.id == b.id; });
        if (!same) {
            // A reset makes attached views drop their selection and current index, which is why
            // the caller selects again after `update`.
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return true;
        }
        rows_ = std::move(rows);
        // Two empty lists count as the same, and then there is no first or last index to announce.
        if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return false;
    }

    // A flat list: only the invisible root has children, so a valid parent has none.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const auto& [id, row] = rows_[std::size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return q(row.title);
            case meetingIDRole: return id;
            // For a meeting of 3725 seconds with a video the line ends in the length 01:02:05 and
            // the triangle; the start stands before the dot.
            case meetingFactsRole: {
                QString facts = q(row.started) + QStringLiteral("  \u00B7  ") + q(row.length);
                if (row.hasVideo) facts += QStringLiteral("  \u25B6");  // the video mark
                return facts;
            }
            case meetingStatusRole: return q(row.status);
            case meetingLiveRole: return row.live;
            case meetingFailedRole: return row.statusIsFailure;
            default: return {};
        }
    }

private:
    std::vector<Row> rows_;
};

namespace {

// One row: the live mark and title, the start and length with the video mark, the status.
class MeetingRowDelegate : public ItemPanelDelegate {
public:
    using ItemPanelDelegate::ItemPanelDelegate;

    // In pixels. `paint` and `sizeHint` must use the same values, or the lines no longer fit the
    // row's height.
    static constexpr int hMargin = 8, vMargin = 3, spacing = 3, markGap = 6;

    // Draws three lines from the top down, `y` moving on by each line's height plus `spacing`. The
    // sum of these steps is what `sizeHint` reserves, so a line added here needs its height there
    // too.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintPanel(painter, option, index);

        const Fonts f(option.font);
        const QRect area = option.rect.adjusted(hMargin, vMargin, -hMargin, -vMargin);
        // On the selection's colour every line takes the selection's text colour: grey and red
        // would not read there.
        const bool selected = option.state & QStyle::State_Selected;
        const QColor onSelection = option.palette.color(QPalette::HighlightedText);
        const QColor quiet = selected ? onSelection : option.palette.color(QPalette::PlaceholderText);
        painter->save();
        int y = area.top();
        int x = area.left();
        // The mark is drawn in the plain font and the title in the heavier one; the taller of the
        // two sets the height, so both centre on the same line.
        const int titleHeight = std::max(lineHeight(f.title), lineHeight(option.font));
        if (index.data(meetingLiveRole).toBool()) {
            const QString mark = QStringLiteral("\u25C9");
            painter->setFont(option.font);
            painter->setPen(QColor(0xe0, 0x24, 0x1b));
            const int w = int(std::ceil(QFontMetricsF(option.font).horizontalAdvance(mark)));
            painter->drawText(QRect(x, y, w, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, mark);
            // Only a live row moves its title to the right; the facts and status below start from
            // `area.left()` again.
            x += w + markGap;
        }
        painter->setFont(f.title);
        painter->setPen(selected ? onSelection : option.palette.color(QPalette::Text));
        const QFontMetrics titleMetrics(f.title);
        // The title gets at most 260 pixels, however wide the list is. In a row 300 wide `area`
        // runs from 8 to 291, which leaves 283, so 260 applies; in one 200 wide it is 191 - 8 =
        // 183.
        const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                      std::min(260, area.right() - x));
        painter->drawText(QRect(x, y, area.right() - x, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += titleHeight + spacing;

        painter->setFont(f.facts);
        painter->setPen(quiet);
        const int factsHeight = lineHeight(f.facts);
        painter->drawText(QRect(area.left(), y, area.width(), factsHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(meetingFactsRole).toString());
        y += factsHeight + spacing;

        painter->setFont(f.status);
        // Red needs both a failed status and an unselected row; otherwise the status takes the
        // same colour as the facts.
        painter->setPen(index.data(meetingFailedRole).toBool() && !selected ? QColor(0xd7, 0x00, 0x15) : quiet);
        painter->drawText(QRect(area.left(), y, area.width(), lineHeight(f.status)),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(meetingStatusRole).toString());
        painter->restore();
    }

    // Depends on the font alone and never on the index, so rows come out equally high, as
    // `setUniformItemSizes(true)` requires. Besides the three text lines the height holds two gaps
    // and two margins, 2 * 3 + 2 * 3 = 12 pixels; the width is 2 * 8 + 260 = 276.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const Fonts f(option.font);
        const int height = std::max(lineHeight(f.title), lineHeight(option.font)) + lineHeight(f.facts) +
                           lineHeight(f.status) + 2 * spacing + 2 * vMargin;
        return {2 * hMargin + 260, height};
    }

private:
    // The three text fonts, derived from the view's own so that they follow its size: a base of 10
    // points gives facts of 9 and a status of 8.2. Painting and measuring both build them here,
    // which keeps the two in step.
    struct Fonts {
        QFont title, facts, status;
        explicit Fonts(const QFont& base) : title(base), facts(base), status(base) {
            title.setWeight(QFont::DemiBold);
            facts.setPointSizeF(base.pointSizeF() * 0.9);
            status.setPointSizeF(base.pointSizeF() * 0.82);
        }
    };
};

}  // namespace

// Builds the widgets, connects them, then fills them with a first `refresh()`, so the state behind
// the callbacks must be ready before the view is constructed.
LibraryView::LibraryView(LibraryOperations operations, QWidget* parent)
    : QWidget(parent), ops_(std::move(operations)) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter;
    outer->addWidget(split);

    auto* sidebar = new QWidget;
    sidebar->setMinimumWidth(260);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(8, 8, 0, 8);
    search_ = new QLineEdit;
    search_->setObjectName("search");
    search_->setPlaceholderText(tr("Search meetings"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    side->addWidget(search_);
    auto* listStack = new QWidget;
    auto* listGrid = new QGridLayout(listStack);
    listGrid->setContentsMargins(0, 0, 0, 0);
    list_ = new QListView;
    list_->setObjectName("meetings");
    rows_ = new MeetingListModel;
    // `setModel` doesn't take ownership; the parent is what deletes the model along with the list.
    rows_->setParent(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new MeetingRowDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noMeetings_ = new EmptyState;
    noMeetings_->setObjectName("noMeetings");
    noMeetings_->set(tr("No meetings yet"), tr("Join a call, or start a recording from the tray icon."));
    // The placeholder shares the list's grid cell and covers it, so mouse events have to pass
    // through to the list.
    noMeetings_->setAttribute(Qt::WA_TransparentForMouseEvents);
    listGrid->addWidget(list_, 0, 0);
    listGrid->addWidget(noMeetings_, 0, 0);
    side->addWidget(listStack, 1);
    split->addWidget(sidebar);

    detailStack_ = new QStackedWidget;
    noSelection_ = new EmptyState;
    noSelection_->setObjectName("noSelection");
    noSelection_->set(tr("Select a meeting"), QString());
    // Takes the member, since `operations` has already been moved from.
    detail_ = new MeetingDetailView(ops_);
    detail_->setObjectName("detail");
    detailStack_->addWidget(noSelection_);
    detailStack_->addWidget(detail_);
    split->addWidget(detailStack_);
    // Extra window width goes to the detail; the sidebar keeps its own until the user drags the
    // handle.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 780});
    split->setChildrenCollapsible(false);

    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // The selection model exists only once `setModel` has run, and another `setModel` would
    // replace it and leave this connection on the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LibraryView::selectionChanged);
    connect(list_, &QListView::customContextMenuRequested, this, &LibraryView::showContextMenu);
    refresh();
}

// Goes through `refresh_`, so a call made during a running refresh returns before its own redraw
// has happened.
void LibraryView::refresh() { refresh_(); }

void LibraryView::refreshNow() {
    // Gives the reference below a vector that outlives the statement when no `meetings` callback
    // is set. The other callbacks are optional too and fall back to empty values.
    static const std::vector<Meeting> none;
    const auto& meetings = ops_.meetings ? ops_.meetings() : none;
    auto busy = ops_.busy ? ops_.busy() : std::map<UUID, std::string>{};
    auto recording = ops_.recordingID ? ops_.recordingID() : std::nullopt;
    auto selection = ops_.selection ? ops_.selection() : std::nullopt;
    auto now = std::chrono::system_clock::now();

    // The model reset and the selection calls below emit signals at once. With the flag set
    // `selectionChanged` ignores them; without it a redraw would report a selection back to the
    // application and ask for another refresh.
    rebuilding_ = true;
    // The list is rebuilt on every change: keep the user's place in it.
    int scrolled = list_->verticalScrollBar()->value();
    std::vector<MeetingListModel::Row> rows;
    // Counts in filtered rows, not in `meetings`: if the search leaves only the third meeting and
    // it is selected, this becomes 0. It stays -1 when nothing is selected or the search hides the
    // selected meeting.
    int selectedRow = -1;
    for (std::size_t index : filteredMeetings(meetings, search_->text().toStdString())) {
        const Meeting& m = meetings[index];
        auto b = busy.find(m.id);
        if (selection == m.id) selectedRow = int(rows.size());
        rows.push_back({q(m.id.uuidString()),
                        makeMeetingRow(m, b != busy.end() ? std::optional(b->second) : std::nullopt, recording == m.id, now)});
    }
    const bool reset = rows_->update(std::move(rows));
    // The selected row is the current one too, so that Up and Down go on from it.
    if (selectedRow >= 0 && list_->currentIndex().row() != selectedRow)
        list_->selectionModel()->setCurrentIndex(rows_->index(selectedRow), QItemSelectionModel::ClearAndSelect);
    else if (selectedRow >= 0)
        list_->selectionModel()->select(rows_->index(selectedRow), QItemSelectionModel::ClearAndSelect);
    else
        list_->selectionModel()->clearSelection();
    // Making a row current may scroll to it, so the old place is put back after the selection. The
    // scroll bar clamps the value if the new list is shorter.
    if (reset) {
        list_->doItemsLayout();  // the scroll range, before the place is put back
        list_->verticalScrollBar()->setValue(scrolled);
    }
    rebuilding_ = false;
    // Asks the whole store, not the filtered rows, so a search without hits leaves a blank list
    // and no placeholder.
    noMeetings_->setVisible(meetings.empty());

    // Looked up among all meetings, so the detail stays open while the search hides its row. An id
    // that no meeting has leaves this null and brings up the placeholder.
    const Meeting* selected = nullptr;
    if (selection)
        for (const auto& m : meetings)
            if (m.id == *selection) {
                selected = &m;
                break;
            }
    if (selected) {
        detail_->setMeeting(*selected);
        detailStack_->setCurrentWidget(detail_);
    } else {
        detailStack_->setCurrentWidget(noSelection_);
    }
}

// Handles changes that come from the list itself. The new id goes to the application first, and
// `refresh()` then reads the selection back from there, so the application has the last word on
// what is shown.
void LibraryView::selectionChanged() {
    if (rebuilding_) return;
    const auto selected = list_->selectionModel()->selectedIndexes();
    std::optional<UUID> id;
    if (!selected.isEmpty()) id = UUID::fromString(selected.first().data(meetingIDRole).toString().toStdString());
    if (!id) return;  // the list never clears the selection by itself
    if (ops_.setSelection) ops_.setSelection(id);
    refresh();
}

void LibraryView::showContextMenu(const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    // A click below the last row hits no item and opens no menu.
    if (!index.isValid()) return;
    // The actions capture the id by value, because a redraw while the menu is open can make the
    // index stale.
    auto id = UUID::fromString(index.data(meetingIDRole).toString().toStdString());
    if (!id) return;
    QMenu menu(this);
    auto* show = menu.addAction(tr("Show in File Manager"));
    connect(show, &QAction::triggered, this, [this, id] {
        if (ops_.showInFileManager && ops_.root) ops_.showInFileManager(ops_.root() / id->uuidString());
    });
    auto* remove = menu.addAction(tr("Delete"));
    // `askToDelete` makes the same test again: it can be called without this menu, and a recording
    // may start while the menu is open.
    remove->setEnabled(!(ops_.recordingID && ops_.recordingID() == *id));
    connect(remove, &QAction::triggered, this, [this, id] { askToDelete(*id); });
    // `at` is relative to the viewport, not to the list widget. `exec` returns once the menu
    // closes, so the menu can live on the stack.
    menu.exec(list_->viewport()->mapToGlobal(at));
}

void LibraryView::askToDelete(const UUID& id) {
    if (ops_.recordingID && ops_.recordingID() == id) return;
    std::string title;
    if (ops_.meetings)
        for (const auto& m : ops_.meetings())
            if (m.id == id) title = m.title;
    // Deleting removes the recordings from disk for good: the user confirms first.
    QMessageBox box(QMessageBox::Warning, tr("Delete meeting"),
                    tr("Delete \u201C%1\u201D?").arg(q(title)), QMessageBox::NoButton, this);
    box.setInformativeText(tr("Its recordings, transcript and notes are removed from this computer."));
    auto* confirm = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Pressing Enter straight away cancels instead of deleting.
    box.setDefaultButton(QMessageBox::Cancel);
    // Has to come before `exec`, which blocks until the box is answered. A listener can't answer
    // during the signal itself; it queues its click for the box's event loop.
    emit confirmationShown(&box);
    box.exec();
    // Cancel, Escape and closing the box all end here, with nothing deleted.
    if (box.clickedButton() != confirm) return;
    if (ops_.deleteMeeting) ops_.deleteMeeting(id);
    refresh();
}

QString LibraryView::detailPlaceholder() const {
    return detailStack_->currentWidget() == noSelection_ ? noSelection_->title() : QString();
}

// `isHidden` reflects the explicit `setVisible` call in `refreshNow`; `isVisible` would also be
// false whenever the window itself isn't shown.
bool LibraryView::emptyLibraryShown() const { return !noMeetings_->isHidden(); }

}  // namespace ostrel::ui
