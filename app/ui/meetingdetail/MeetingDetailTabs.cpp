/*
 * Builds the tabs and menus of a meeting's detail view from values worked out in the core library,
 * and passes the user's choices on as signals or callbacks. The transcript tab is a list whose
 * model holds plain rows; its delegate paints them and its view tests the mouse against the same
 * layout arithmetic, so what is drawn and what can be clicked agree. Seeking stays off until a
 * player bar is handed to the tab. The translation tab embeds that transcript tab with the row
 * texts replaced, and the details tab is a read-only form. The remaining functions fill menus and
 * reach the desktop: icons, clipboard, launching, file manager and save panel.
 */
#include "app/ui/meetingdetail/MeetingDetailTabs.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/meetingdetail/DetailsTab.h"
#include "app/core/meetingdetail/SpeakerRenaming.h"
#include "app/core/meetingdetail/TranscriptRows.h"
#include "app/core/recording/RecordingExport.h"
#include "app/ui/meetingdetail/ItemPanelDelegate.h"

namespace ostrel::ui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Taking the colour from a palette role instead of a fixed value lets the label follow light
    // and dark themes.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// The content-unavailable layout: a title, a description and an action below, centred.
QWidget* unavailable(const QString& title, const QString& description, QWidget* action, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    // Equal stretches before the heading and after the action keep the group centred vertically at
    // any height.
    layout->addStretch();
    auto* heading = new QLabel(title, box);
    QFont font = heading->font();
    // Scaled from the label's own font, so a 10 point interface font gives a 14 point heading.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* text = secondary(description, box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Adding the action to the layout makes it a child of the box, whatever parent the caller
    // created it with.
    layout->addWidget(action, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

QToolButton* languageMenuButton(const QString& label, const std::vector<OutputLanguage>& languages, bool enabled,
                                QWidget* parent, const std::function<void(const QString&)>& chosen) {
    auto* button = menuButton(label, "", parent);
    for (auto language : languages) {
        QString name = q(std::string(language.rawValue()));
        // The callback and the name are copied into the action, because both references end with
        // this call while the menu lives as long as the button.
        button->menu()->addAction(name, button, [chosen, name] { chosen(name); });
    }
    button->setEnabled(enabled);
    return button;
}

}  // namespace

namespace {

enum TranscriptRole {
    // Starts one past Qt::UserRole (256), so the three roles are 257, 258 and 259 and cannot
    // collide with Qt's own.
    transcriptTimeRole = Qt::UserRole + 1,
    transcriptSpeakerRole,
    transcriptMeRole,  // bool: the user's own line
};

// The rows as plain values; the delegate draws what the view shows of them.
class TranscriptModel : public QAbstractListModel {
public:
    TranscriptModel(std::vector<TranscriptRow> rows, const std::string& myName, QObject* parent)
        : QAbstractListModel(parent), rows_(std::move(rows)) {
        me_.reserve(rows_.size());
        // The comparison with the user's name is made once per row here, so painting only looks up
        // a flag. The two vectors stay parallel: entry i of one belongs to entry i of the other.
        for (const auto& r : rows_) me_.push_back(speakerNamesEqual(r.speaker, myName));
    }
    // A valid parent has no children, which is what makes this a flat list.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const auto& r = rows_[std::size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return q(r.text);
            // What a screen reader says after the line: who said it, and when.
            case Qt::AccessibleDescriptionRole: return q(r.speaker + ", " + r.time);
            case transcriptTimeRole: return q(r.time);
            case transcriptSpeakerRole: return q(r.speaker);
            // Converted from the stored char so that the variant holds a real bool.
            case transcriptMeRole: return bool(me_[std::size_t(index.row())]);
            default: return {};
        }
    }
    // Does no bounds check; callers pass a row taken from an index of this model.
    const TranscriptRow& row(int i) const { return rows_[std::size_t(i)]; }

private:
    std::vector<TranscriptRow> rows_;
    std::vector<char> me_;
};

// Where the parts of a row go: the time in a column of its own, the speaker above the text.
struct RowLayout {
    static constexpr int hMargin = 16, vMargin = 5, gap = 12, lineGap = 2;
    QFont timeFont, speakerFont, textFont;
    int timeWidth = 0;

    // Painting, measuring and hit testing each construct this from a base font and must agree on
    // it. With a 10 point base the time and the speaker are 8.5 points and the text stays at 10.
    explicit RowLayout(const QFont& base) : timeFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)),
                                            speakerFont(base), textFont(base) {
        timeFont.setPointSizeF(base.pointSizeF() * 0.85);
        speakerFont.setPointSizeF(base.pointSizeF() * 0.85);
        speakerFont.setWeight(QFont::DemiBold);
        // The column is as wide as a full hours, minutes and seconds time plus two spare pixels,
        // so the texts of all rows start at the same x even where a time is shorter.
        timeWidth = QFontMetrics(timeFont).horizontalAdvance(QStringLiteral("00:00:00")) + 2;
    }
    int textLeft(const QRect& row) const { return row.left() + hMargin + timeWidth + gap; }
    // QRect::right() is left + width - 1. For a row 600 wide at x 0 with a time column of 62,
    // textLeft is 16 + 62 + 12 = 90 and the width is 599 - 16 - 90 = 493. The floor of 40 keeps
    // word wrapping workable in a very narrow list.
    int textWidth(const QRect& row) const { return std::max(40, row.right() - hMargin - textLeft(row)); }
    int speakerHeight() const { return QFontMetrics(speakerFont).height(); }
    QRect time(const QRect& row) const {
        return {row.left() + hMargin, row.top() + vMargin, timeWidth, QFontMetrics(timeFont).height()};
    }
    // Only as wide as the name itself, up to the text column, so a click on the empty space to the
    // right of a short name selects the row instead of opening the renaming menu.
    QRect speaker(const QRect& row, const QString& name) const {
        const int w = QFontMetrics(speakerFont).horizontalAdvance(name);
        return {textLeft(row), row.top() + vMargin, std::min(w, textWidth(row)), speakerHeight()};
    }
    QRect text(const QRect& row) const {
        const int top = row.top() + vMargin + speakerHeight() + lineGap;
        // The inverse of height(): the + 1 makes up for bottom() being the last pixel inside the
        // row. A row of height 12 + speaker height + text height leaves exactly the text height
        // here, so a change to the margins in one must be made in the other.
        return {textLeft(row), top, textWidth(row), row.bottom() - vMargin - top + 1};
    }
    int height(int width, const QString& text) const {
        // The rectangle is about a million pixels tall so that only its width limits the wrapping.
        // The row passed to textWidth() has a dummy height of 1, as only its left and right edges
        // count.
        const QRect wrapped = QFontMetrics(textFont).boundingRect(QRect(0, 0, textWidth(QRect(0, 0, width, 1)), 1 << 20),
                                                                   Qt::TextWordWrap, text);
        // At least one line of text is reserved, so a row with an empty text keeps the height of a
        // one-line row.
        return 2 * vMargin + speakerHeight() + lineGap + std::max(wrapped.height(), QFontMetrics(textFont).height());
    }
};

class TranscriptDelegate : public ItemPanelDelegate {
public:
    TranscriptDelegate(const TranscriptTabWidget* tab, QObject* parent) : ItemPanelDelegate(parent), tab_(tab) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Comes first because it paints the background and the selection, which would otherwise
        // cover the contents drawn below.
        paintPanel(painter, option, index);

        const RowLayout layout(option.font);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor onSelection = option.palette.color(QPalette::HighlightedText);
        // The view uses one painter for many rows, so the font and pen changes are undone at the
        // end.
        painter->save();
        painter->setFont(layout.timeFont);
        // The time takes the link colour only while a click on it would seek. Selected rows use
        // the highlight's text colour for every part, since the other colours may not stand out on
        // the selection.
        painter->setPen(selected ? onSelection
                                 : option.palette.color(tab_->seeks() ? QPalette::Link : QPalette::Mid));
        painter->drawText(layout.time(option.rect), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(transcriptTimeRole).toString());
        const QString speaker = index.data(transcriptSpeakerRole).toString();
        painter->setFont(layout.speakerFont);
        // The order decides: selection first, then the user's own lines in the highlight colour,
        // then grey for everyone else.
        painter->setPen(selected ? onSelection
                        : index.data(transcriptMeRole).toBool() ? option.palette.color(QPalette::Highlight)
                                                                : QColor(0x6e, 0x6e, 0x6e));
        // The name is elided to the full text column and not to its own measured width, so a name
        // that fits is drawn whole and only a longer one gets the ellipsis.
        painter->drawText(layout.speaker(option.rect, speaker), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(layout.speakerFont).elidedText(speaker, Qt::ElideRight, layout.textWidth(option.rect)));
        painter->setFont(layout.textFont);
        painter->setPen(selected ? onSelection : option.palette.color(QPalette::Text));
        painter->drawText(layout.text(option.rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // The viewport is measured rather than the view because a vertical scroll bar takes its
        // width from the view. The 600 is used when the option carries no item view.
        const int width = view ? view->viewport()->width() : 600;
        // Heights are kept per width: the view asks for every row's at each layout.
        if (width != cachedWidth_) {
            cachedWidth_ = width;
            // A new width can change every wrap, so all heights go back to -1, meaning not
            // measured. They are then filled in row by row as the view asks, not in one pass here.
            heights_.assign(std::size_t(index.model()->rowCount()), -1);
        }
        const auto i = std::size_t(index.row());
        // Covers a row past the size the cache was given when the width last changed.
        if (i >= heights_.size()) heights_.resize(i + 1, -1);
        // Wrapping the text is the costly part and happens once per row and width. This relies on
        // the model never changing its texts after construction.
        if (heights_[i] < 0) heights_[i] = RowLayout(option.font).height(width, index.data(Qt::DisplayRole).toString());
        return {width, heights_[i]};
    }

private:
    // Borrowed, not owned: the tab owns the list, and the list owns this delegate.
    const TranscriptTabWidget* tab_;
    mutable int cachedWidth_ = -1;
    mutable std::vector<int> heights_;
};

}  // namespace

// The list: clicks on a time or a speaker, Return, Ctrl+C and the pointer's shape over them.
class TranscriptListView : public QListView {
public:
    explicit TranscriptListView(TranscriptTabWidget* tab) : QListView(tab), tab_(tab) {
        // Without tracking, move events arrive only while a button is held, and the cursor would
        // not change on hovering.
        setMouseTracking(true);
    }

protected:
    // Handles a left click on a time or a speaker itself and returns before the base class sees
    // it, so such a click makes the row current without starting a drag selection. Anything else,
    // including a click on the time while seeking is off, is ordinary selection. Event positions
    // and the tab's rectangles are both in viewport coordinates.
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid()) {
            const QPoint at = event->position().toPoint();
            if (tab_->seeks() && tab_->timeRect(index.row()).contains(at)) {
                setCurrentIndex(index);
                tab_->seekRow(index.row());
                return;
            }
            if (tab_->speakerRect(index.row()).contains(at)) {
                setCurrentIndex(index);
                const QRect speaker = tab_->speakerRect(index.row());
                QMenu* menu = tab_->speakerMenu(index.row(), this);
                // popup() returns at once, so the menu has to delete itself on closing; otherwise
                // each click would leave one more child on the list.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(viewport()->mapToGlobal(speaker.bottomLeft()));
                return;
            }
        }
        QListView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        // Mirrors the conditions in mousePressEvent, so the hand appears exactly where a left
        // click does something special. The two must change together.
        const bool link = index.isValid() && ((tab_->seeks() && tab_->timeRect(index.row()).contains(at)) ||
                                              tab_->speakerRect(index.row()).contains(at));
        viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QListView::mouseMoveEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Taken over because the item view's own copy handles only the current row, while the tab
        // copies the whole selection.
        if (event->matches(QKeySequence::Copy)) {
            tab_->copySelection();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            // No check of seeks() is needed, as seekRow() does nothing while seeking is off.
            tab_->seekRow(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    TranscriptTabWidget* tab_;
};

// Keeps its own copy of the meeting, because the renaming menu looks up candidates long after
// construction. The lines pointer is used only here, to build the rows, and is not stored.
TranscriptTabWidget::TranscriptTabWidget(const Meeting& meeting, const std::vector<std::string>* lines,
                                         const std::string& myName, QWidget* parent)
    : QWidget(parent), meeting_(meeting) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    list_ = new TranscriptListView(this);
    list_->setObjectName("lines");
    list_->setAccessibleName(tr("Transcript"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height with their wrapped text, so scrolling row by row would jump by uneven
    // amounts.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lays the rows out again when the list is resized, which brings the new width to the
    // delegate's sizeHint().
    list_->setResizeMode(QListView::Adjust);
    // Rows are measured a batch at a time while the first screenful already shows.
    list_->setLayoutMode(QListView::Batched);
    // A transcript of 1000 rows is laid out in five batches, with the event loop running between
    // them.
    list_->setBatchSize(200);
    list_->setWordWrap(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Setting a model or a delegate does not hand over ownership, so both are given the list as
    // parent to be freed with it.
    list_->setModel(new TranscriptModel(transcriptRows(meeting, lines), myName, list_));
    list_->setItemDelegate(new TranscriptDelegate(this, list_));
    connect(list_, &QListView::customContextMenuRequested, this, &TranscriptTabWidget::showContextMenu);
    outer->addWidget(list_);
}

QListView* TranscriptTabWidget::list() const { return list_; }

QRect TranscriptTabWidget::timeRect(int row) const {
    // visualRect() already accounts for scrolling, so the result holds only until the list scrolls
    // or is laid out again; ask anew for each event.
    return RowLayout(list_->font()).time(list_->visualRect(list_->model()->index(row, 0)));
}

QRect TranscriptTabWidget::speakerRect(int row) const {
    const QModelIndex index = list_->model()->index(row, 0);
    return RowLayout(list_->font()).speaker(list_->visualRect(index), index.data(transcriptSpeakerRole).toString());
}

void TranscriptTabWidget::seekRow(int row) {
    // The single gate for seeking: the Return key and the context menu both end here, so nothing
    // is emitted before a player bar has been set.
    if (!seeks_) return;
    // The cast holds because the constructor installs a TranscriptModel and nothing here replaces
    // it.
    emit seekRequested(seekTime(static_cast<const TranscriptModel*>(list_->model())->row(row).start));
}

QMenu* TranscriptTabWidget::speakerMenu(int row, QWidget* parent) {
    // A copy, since the actions below capture the name and run after this function has returned.
    const std::string name = static_cast<const TranscriptModel*>(list_->model())->row(row).speaker;
    auto* menu = new QMenu(parent);
    menu->addSection(tr("This is\u2026"));
    auto candidates = speakerCandidates(meeting_, name);
    // A disabled entry explains the gap, so the menu does not look broken when there are no
    // candidates.
    if (candidates.empty()) menu->addAction(tr("No attendees in the invite"))->setEnabled(false);
    for (const auto& candidate : candidates)
        menu->addAction(q(candidate), this, [this, name, candidate] { emit renameRequested(q(name), q(candidate)); });
    menu->addSeparator();
    menu->addAction(tr("Other name\u2026"), this, [this, name] {
        // Cancelling the dialog gives no value, and then no rename is requested.
        if (auto typed = askName(this, name)) emit renameRequested(q(name), q(*typed));
    });
    return menu;
}

QString TranscriptTabWidget::selectedText() const {
    QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    // The selection model returns indexes in no promised order, often that of the clicks. Rows
    // picked as 7, 2, 5 are copied as 2, 5, 7, in the order they were spoken.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const auto& index : rows) texts << index.data(Qt::DisplayRole).toString();
    return texts.join('\n');
}

void TranscriptTabWidget::copySelection() const {
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TranscriptTabWidget::showContextMenu(const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) return;
    // A right click on an unselected row selects it first, so that Copy acts on the row under the
    // pointer; one inside a selection of several rows leaves that selection whole.
    if (!list_->selectionModel()->isSelected(index)) list_->setCurrentIndex(index);
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, [this] { copySelection(); })->setShortcut(QKeySequence::Copy);
    auto* play = menu.addAction(tr("Play from %1").arg(index.data(transcriptTimeRole).toString()), this,
                                [this, row = index.row()] { seekRow(row); });
    // The entry stays visible but disabled without a player, matching the gate in seekRow().
    play->setEnabled(seeks_);
    // Parented to the menu on the stack, so it goes when this function returns. No delete-on-close
    // is needed here, unlike for the popup opened by a click.
    auto* rename = speakerMenu(index.row(), &menu);
    // A submenu's title is the text of its entry in the menu above.
    rename->setTitle(tr("Rename %1").arg(index.data(transcriptSpeakerRole).toString()));
    menu.addMenu(rename);
    menu.exec(list_->viewport()->mapToGlobal(at));
}

void TranscriptTabWidget::setPlayerBar(QWidget* bar) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The divider is created on the first call only. It goes in at position 0 and the bar then at
    // 0 in front of it, giving bar, divider, list from top to bottom.
    if (!divider_) {
        divider_ = new QFrame(this);
        divider_->setFrameShape(QFrame::HLine);
        divider_->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(0, divider_);
    }
    // A bar that is already a child of this tab is taken to be in the layout and is left where it
    // is. One from another tab is moved here by the insertion, which also changes its parent.
    if (bar->parentWidget() != this) layout->insertWidget(0, bar);
    // Changing a widget's parent hides it, so the bar has to be shown again.
    bar->show();
    seeks_ = true;
    // Repaints the rows, because the times change to the link colour once they seek.
    list_->viewport()->update();
}

std::optional<std::string> TranscriptTabWidget::askName(QWidget* parent, const std::string& speaker) {
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("Rename %1").arg(q(speaker)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(tr("Rename %1").arg(q(speaker)), &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(tr("Every line from %1 will be relabelled.").arg(q(speaker)), &dialog));
    auto* field = new QLineEdit(&dialog);
    field->setObjectName("name");
    field->setPlaceholderText(tr("Name"));
    field->setText(q(otherNamePrefill(speaker)));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    auto* rename = buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole);
    // Return in the name field presses this button.
    rename->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The text is returned exactly as typed and may be empty; no value at all means the dialog was
    // cancelled.
    return field->text().toStdString();
}

TranslationTabWidget::TranslationTabWidget(const Meeting& meeting, const TranslationTab& tab,
                                           const std::string& myName, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Captures only this, and languageMenuButton() copies it into its actions, so it may outlive
    // the constructor.
    auto translate = [this](const QString& language) { emit translateRequested(language); };

    // Exactly one of the three layouts is built, once. Only the first can create a transcript
    // list, so transcript() is null in the other two.
    switch (tab.state) {
    case TranslationTabState::translation: {
        auto* header = new QWidget(this);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(new QLabel(tr("Language"), header));
        auto* picker = new QComboBox(header);
        picker->setObjectName("language");
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (auto language : tab.available) picker->addItem(q(std::string(language.rawValue())));
        // The translation state requires tab.shown to be set. The name must also be among the
        // available ones just added, as a combo box that is not editable ignores a text it does
        // not contain.
        picker->setCurrentText(q(std::string(tab.shown->rawValue())));
        // textActivated fires only when the user picks an entry, so setting the current text in
        // code never reports a change.
        connect(picker, &QComboBox::textActivated, this, &TranslationTabWidget::shownTranslationChanged);
        row->addWidget(picker);
        row->addStretch();
        auto* another = languageMenuButton(tr("Translate to another language"), tab.anotherLanguage,
                                           tab.requestsEnabled, header, translate);
        another->setObjectName("another");
        row->addWidget(another);
        layout->addWidget(header);
        if (meeting.transcript.empty()) {
            layout->addWidget(secondary(tr("Not transcribed"), this), 1, Qt::AlignCenter);
        } else {
            transcript_ = new TranscriptTabWidget(meeting, tab.lines, myName, this);
            layout->addWidget(transcript_, 1);
        }
        break;
    }
    case TranslationTabState::noTranslationYet: {
        const auto cases = OutputLanguage::allCases();
        // Copied into a vector because that is the type the menu button takes; here every output
        // language is offered.
        std::vector<OutputLanguage> all(cases.begin(), cases.end());
        auto* menu = languageMenuButton(tr("Translate to"), all, tab.requestsEnabled, this, translate);
        menu->setObjectName("translateTo");
        layout->addWidget(unavailable(tr("No translation yet"),
                                      tr("Translate the whole transcript, line by line, into another language."), menu,
                                      this));
        break;
    }
    case TranslationTabState::translationOff: {
        auto* link = new QPushButton(tr("Turn on notes and translation"), this);
        connect(link, &QPushButton::clicked, this, &TranslationTabWidget::settingsRequested);
        layout->addWidget(unavailable(
            tr("Translation is off"),
            tr("Translations are written by AI. Ostrel is keeping everything on this computer, so they are off."), link,
            this));
        break;
    }
    }
}

DetailsTabWidget::DetailsTabWidget(const Meeting& meeting, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // The content is kept as wide as the viewport, so with the horizontal bar off long values are
    // laid out within the visible width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    for (const auto& section : detailsSections(meeting)) {
        auto* group = new QGroupBox(q(section.title), content);
        auto* form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        // The placeholder is a row of its own and does not exclude ordinary rows; a section
        // holding both shows both.
        if (section.placeholder) form->addRow(secondary(q(*section.placeholder), group));
        for (const auto& row : section.rows) {
            QString label = q(row.label);
            if (row.secondLabelLine) label += "\n" + q(*row.secondLabelLine);
            auto* value = new QLabel(group);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only selectable text wraps; links and plain values stay on one line.
            value->setWordWrap(row.kind == DetailsRow::Kind::selectableText);
            if (row.kind == DetailsRow::Kind::link) {
                value->setTextFormat(Qt::RichText);
                // The address is percent-encoded as a URL and then escaped as HTML for the
                // attribute, while the visible text is the value as given, escaped only. Without
                // the escaping a quote or an angle bracket in the value would end the attribute or
                // be read as markup.
                value->setText(QString("<a href=\"%1\">%2</a>")
                                   .arg(QUrl(q(row.value)).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                        q(row.value).toHtmlEscaped()));
                value->setOpenExternalLinks(true);
            } else {
                // A label guesses its format by default; fixing it to plain text shows a value
                // that contains angle brackets as written.
                value->setTextFormat(Qt::PlainText);
                value->setText(q(row.value));
            }
            if (row.kind == DetailsRow::Kind::selectableText)
                value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            if (row.valueColour == DetailsRow::Colour::secondary) value->setForegroundRole(QPalette::PlaceholderText);
            if (row.valueColour == DetailsRow::Colour::red) value->setStyleSheet("color: #d12f2f;");
            form->addRow(new QLabel(label, group), value);
        }
        column->addWidget(group);
    }
    // Takes up the spare height, so that a few short groups stay at the top instead of being
    // spread out.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

QToolButton* menuButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setStyleSheet("QToolButton { padding: 3px 18px 3px 8px; }"
                     "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center;"
                     " right: 5px; }");
    // The button does not take ownership through setMenu(), so the menu is made its child. Callers
    // fill it through menu().
    b->setMenu(new QMenu(b));
    return b;
}

void fillExportMenu(QMenu* menu, const std::vector<ExportMenuItem>& items,
                    const std::function<void(const ExportMenuItem&)>& chosen) {
    // Entries are appended in the given order to whatever the menu already holds; nothing is
    // cleared first.
    for (const auto& item : items) {
        if (item.action == ExportAction::divider) {
            menu->addSeparator();
            continue;
        }
        // The item is copied into the action, so the vector need not outlive this call.
        auto* action = menu->addAction(q(item.label), menu, [chosen, item] { chosen(item); });
        action->setEnabled(item.enabled);
    }
}

void fillAIMenu(QMenu* menu, const std::function<void(AIMenuAction, std::optional<OutputLanguage>)>& chosen) {
    // This helper captures by reference and is used only within the call, whereas the actions it
    // creates copy what they need.
    auto languages = [&](const QString& title, AIMenuAction action) {
        auto* sub = menu->addMenu(title);
        for (auto language : OutputLanguage::allCases())
            sub->addAction(q(std::string(language.rawValue())), menu, [chosen, action, language] { chosen(action, language); });
    };
    languages(QObject::tr("Write notes in"), AIMenuAction::writeNotes);
    languages(QObject::tr("Translate transcript to"), AIMenuAction::translate);
    menu->addSeparator();
    // The only entry without a language, hence the empty optional.
    menu->addAction(QObject::tr("Transcribe again"), menu, [chosen] { chosen(AIMenuAction::transcribeAgain, std::nullopt); });
}

void fillAskAIMenu(QMenu* menu, const AIMenus& menus,
                   const std::function<void(std::optional<askai::Assistant>, bool)>& handOff) {
    // Every assistant is listed whether or not it is installed; one whose icon is not found gets
    // its section title without a picture.
    for (auto assistant : askai::Assistant::allCases()) {
        menu->addSection(assistantIcon(assistant), q(assistant.displayName()));
        menu->addAction(QObject::tr("Notes and transcript"), menu, [handOff, assistant] { handOff(assistant, true); })
            ->setEnabled(menus.notesAndTranscript);
        menu->addAction(QObject::tr("Notes only"), menu, [handOff, assistant] { handOff(assistant, false); })
            ->setEnabled(menus.notesOnly);
    }
    menu->addSeparator();
    // Includes the transcript, so it is enabled under the same condition as the assistants' "Notes
    // and transcript" entries.
    menu->addAction(QObject::tr("Copy for any AI"), menu, [handOff] { handOff(std::nullopt, true); })
        ->setEnabled(menus.notesAndTranscript);
}

QIcon assistantIcon(askai::Assistant assistant) {
    // The ids are tried in order and the first installed one decides. If that application's icon
    // cannot be loaded the result is null, and later ids are not tried.
    for (const auto& id : assistant.desktopIDs()) {
        QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, q(id) + ".desktop");
        if (file.isEmpty()) continue;
        QSettings entry(file, QSettings::IniFormat);
        QString icon = entry.value("Desktop Entry/Icon").toString();
        // A desktop entry's icon is either an absolute path to an image or a name to look up in
        // the icon theme.
        QIcon found = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
        if (found.isNull()) return {};
        // Rendered once at menu size, so an application's large image does not enlarge the menu's
        // rows.
        return QIcon(found.pixmap(16, 16));
    }
    return {};
}

// The callbacks capture nothing, so the returned object can be copied and kept for as long as the
// caller likes.
askai::Desktop systemDesktop() {
    askai::Desktop desktop;
    desktop.copyToClipboard = [](const std::string& text) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(q(text));
    };
    // Returns the full path of the desktop file, which is the form openApplication expects, and no
    // value when the application is not installed.
    desktop.findApplication = [](const std::string& id) -> std::optional<std::string> {
        QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, q(id) + ".desktop");
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    };
    desktop.openApplication = [](const std::string& desktopFile) {
        // Started detached, so the launched application does not depend on this process staying
        // alive. The argument is a desktop file, not an executable, which is why gio launches it.
        QProcess::startDetached("gio", {"launch", q(desktopFile)});
    };
    desktop.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(q(url))); };
    return desktop;
}

bool revealInFileManager(const std::filesystem::path& folder) {
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString(QUrl::FullyEncoded);
    auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                               "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{uri} << QString();
    auto bus = QDBusConnection::sessionBus();
    // Blocks the caller for at most 3 seconds. An error or a timeout comes back as a message of
    // another type, so both lead to the fallback below.
    if (bus.isConnected() && bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
    // Opens the parent because ShowItems also shows the folder as an item inside its parent. True
    // here means only that xdg-open was started, not that a window appeared.
    return QProcess::startDetached("xdg-open", {QString::fromStdString(folder.parent_path().string())});
}

SaveType saveType(std::string_view contentType) {
    if (contentType == contentTypeMarkdown) return {QObject::tr("Markdown (*.md)"), "md"};
    if (contentType == contentTypeMPEG4Audio) return {QObject::tr("Audio (*.m4a)"), "m4a"};
    if (contentType == contentTypeMPEG4Movie) return {QObject::tr("Video (*.mp4)"), "mp4"};
    // Any content type not matched above is offered as plain text, so a filter and a suffix are
    // always returned.
    return {QObject::tr("Text (*.txt)"), "txt"};
}

TextPathChooser fileDialogChooser(QWidget* parent) {
    // The chooser holds only the parent pointer, so that widget must still exist whenever the
    // chooser is called.
    return [parent](const std::string& proposedName, std::string_view contentType) -> std::optional<std::filesystem::path> {
        // The panel opens where the user last saved in this run, else in the documents folder:
        // never in whatever folder the program happened to be started from.
        static QString lastFolder;
        QString folder = lastFolder;
        // The remembered folder may have been deleted or unmounted since the last save, so it is
        // checked on each call. The fallbacks are tried in order: documents, then home.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
        }
        const SaveType type = saveType(contentType);
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(type.filter);
        // A name typed without an extension is saved with the type's own.
        dialog.setDefaultSuffix(type.suffix);
        dialog.setDirectory(folder);
        dialog.selectFile(q(proposedName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString path = dialog.selectedFiles().first();
        if (path.isEmpty()) return std::nullopt;
        // Remembered only after an accepted save, so cancelling does not move the starting folder.
        // It is one value for all choosers: saving /data/a/Notes.md makes the next panel open in
        // /data/a, whichever menu opened it.
        lastFolder = QFileInfo(path).absolutePath();
        return std::filesystem::path(path.toStdString());
    };
}

}  // namespace ostrel::ui
