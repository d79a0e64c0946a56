#include "app/ui/library/LibraryView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/library/LibrarySearch.h"
#include "app/core/library/MeetingRowModel.h"
#include "app/ui/detail/EmptyState.h"
#include "app/ui/detail/MeetingDetailView.h"

namespace ostrel::ui {
namespace {

constexpr int idRole = Qt::UserRole + 1;

QString q(const std::string& s) { return QString::fromStdString(s); }

// One row: the live mark and title, the start and length with the video mark, the status.
QWidget* rowWidget(const MeetingRowModel& row) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 3, 8, 3);
    v->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    if (row.live) {
        auto* mark = new QLabel(QStringLiteral("\u25C9"));
        mark->setObjectName("live");
        mark->setStyleSheet("color: #e0241b;");
        titleLine->addWidget(mark);
    }
    auto* title = new QLabel;
    title->setObjectName("rowTitle");
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    title->setText(title->fontMetrics().elidedText(q(row.title), Qt::ElideRight, 260));
    titleLine->addWidget(title, 1);
    v->addLayout(titleLine);

    QString factsText = q(row.started) + QStringLiteral("  \u00B7  ") + q(row.length);
    if (row.hasVideo) factsText += QStringLiteral("  \u25B6");  // the video mark
    auto* facts = new QLabel(factsText);
    facts->setObjectName("rowFacts");
    QFont small = facts->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    facts->setFont(small);
    facts->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(facts);

    auto* status = new QLabel;
    status->setObjectName("rowStatus");
    status->setTextFormat(Qt::PlainText);
    status->setText(q(row.status));
    QFont smaller = status->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.82);
    status->setFont(smaller);
    if (row.statusIsFailure)
        status->setStyleSheet("color: #d70015;");
    else
        status->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(status);
    return w;
}

}  // namespace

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
    search_->setClearButtonEnabled(true);
    side->addWidget(search_);
    auto* listStack = new QWidget;
    auto* listGrid = new QGridLayout(listStack);
    listGrid->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget;
    list_->setObjectName("meetings");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noMeetings_ = new EmptyState;
    noMeetings_->setObjectName("noMeetings");
    noMeetings_->set(tr("No meetings yet"), tr("Join a call, or start a recording from the menu bar."));
    noMeetings_->setAttribute(Qt::WA_TransparentForMouseEvents);
    listGrid->addWidget(list_, 0, 0);
    listGrid->addWidget(noMeetings_, 0, 0);
    side->addWidget(listStack, 1);
    split->addWidget(sidebar);

    detailStack_ = new QStackedWidget;
    noSelection_ = new EmptyState;
    noSelection_->setObjectName("noSelection");
    noSelection_->set(tr("Select a meeting"), QString());
    detail_ = new MeetingDetailView(ops_);
    detail_->setObjectName("detail");
    detailStack_->addWidget(noSelection_);
    detailStack_->addWidget(detail_);
    split->addWidget(detailStack_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 780});
    split->setChildrenCollapsible(false);

    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, &LibraryView::selectionChanged);
    connect(list_, &QListWidget::customContextMenuRequested, this, &LibraryView::showContextMenu);
    refresh();
}

void LibraryView::refresh() {
    static const std::vector<Meeting> none;
    const auto& meetings = ops_.meetings ? ops_.meetings() : none;
    auto busy = ops_.busy ? ops_.busy() : std::map<UUID, std::string>{};
    auto recording = ops_.recordingID ? ops_.recordingID() : std::nullopt;
    auto selection = ops_.selection ? ops_.selection() : std::nullopt;
    auto now = std::chrono::system_clock::now();

    rebuilding_ = true;
    // The list is rebuilt on every change: keep the user's place in it.
    int scrolled = list_->verticalScrollBar()->value();
    list_->clear();
    for (std::size_t index : filteredMeetings(meetings, search_->text().toStdString())) {
        const Meeting& m = meetings[index];
        auto b = busy.find(m.id);
        auto row = makeMeetingRow(m, b != busy.end() ? std::optional(b->second) : std::nullopt, recording == m.id, now);
        auto* item = new QListWidgetItem(list_);
        item->setData(idRole, QString::fromStdString(m.id.uuidString()));
        item->setData(Qt::AccessibleTextRole, q(m.title));
        auto* widget = rowWidget(row);
        item->setSizeHint(widget->sizeHint());
        list_->setItemWidget(item, widget);
        if (selection == m.id) item->setSelected(true);
    }
    list_->verticalScrollBar()->setValue(scrolled);
    rebuilding_ = false;
    noMeetings_->setVisible(meetings.empty());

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

void LibraryView::selectionChanged() {
    if (rebuilding_) return;
    auto items = list_->selectedItems();
    std::optional<UUID> id;
    if (!items.isEmpty()) id = UUID::fromString(items.first()->data(idRole).toString().toStdString());
    if (!id) return;  // the list never clears the selection by itself
    if (ops_.setSelection) ops_.setSelection(id);
    refresh();
}

void LibraryView::showContextMenu(const QPoint& at) {
    auto* item = list_->itemAt(at);
    if (!item) return;
    auto id = UUID::fromString(item->data(idRole).toString().toStdString());
    if (!id) return;
    QMenu menu(this);
    auto* show = menu.addAction(tr("Show in File Manager"));
    connect(show, &QAction::triggered, this, [this, id] {
        if (ops_.showInFileManager && ops_.root) ops_.showInFileManager(ops_.root() / id->uuidString());
    });
    auto* remove = menu.addAction(tr("Delete"));
    remove->setEnabled(!(ops_.recordingID && ops_.recordingID() == *id));
    connect(remove, &QAction::triggered, this, [this, id] { askToDelete(*id); });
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
    box.setDefaultButton(QMessageBox::Cancel);
    emit confirmationShown(&box);
    box.exec();
    if (box.clickedButton() != confirm) return;
    if (ops_.deleteMeeting) ops_.deleteMeeting(id);
    refresh();
}

QString LibraryView::detailPlaceholder() const {
    return detailStack_->currentWidget() == noSelection_ ? noSelection_->title() : QString();
}

bool LibraryView::emptyLibraryShown() const { return !noMeetings_->isHidden(); }

}  // namespace ostrel::ui
