/*
 * Builds the two-column scripts window and keeps its widgets in step with a ScriptsViewModel.
 * Signals from the widgets go to the model, and the handlers then redraw what may have changed:
 * rows and selection, the editor's title and text, or the statistics with the Start button.
 * Changes in the store come back through an observer that refreshes the list alone. While the code
 * itself fills widgets, refreshing_ is set so that the list and text handlers do not send those
 * changes back to the model. Each row carries its script's id and caption as item data, which the
 * delegate paints from and the handlers read.
 */
#include "app/ui/teleprompter/ScriptsWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/teleprompter/ScriptStatistics.h"
#include "app/ui/teleprompter/Teleprompter.h"

namespace ostrel::ui {

namespace {

// Custom roles lie above Qt::UserRole so that they cannot collide with the roles Qt itself uses.
// The id lets a row be matched to its script without relying on its position.
constexpr int idRole = Qt::UserRole + 1;
constexpr int captionRole = Qt::UserRole + 2;

// Scales from the application font, which has to be sized in points: pointSizeF() is -1 for a font
// sized in pixels.
QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QColor secondary(const QWidget* w) {
    QColor c = w ? w->palette().color(QPalette::WindowText) : QColor(Qt::black);
    c.setAlphaF(0.55f);
    return c;
}

// A row: the title in the headline font on one line, then "N words · date" in the caption font.
class ScriptRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style draws the background, so selection and hover look native, and the two lines of
    // text go on top. The measures here and in sizeHint() belong together: 6 above and below make
    // its 12, and the gap of 2 between the lines is its 2.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption() has just filled in the title; left there, the style would draw it a
        // second time under the delegate's own text.
        background.text.clear();
        background.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, p, background.widget);
        bool selected = option.state & QStyle::State_Selected;
        QRect r = option.rect.adjusted(10, 2 + 4, -10, -2 - 4);
        QFont headline = scaled(1.0, QFont::DemiBold);
        QFont caption = scaled(0.85);
        QFontMetrics hm(headline), cm(caption);
        // The view uses one painter for its rows, so the font and pen set here must not leak into
        // the next one.
        p->save();
        p->setFont(headline);
        p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text));
        QString title = hm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width());
        p->drawText(QRect(r.left(), r.top(), r.width(), hm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        p->setFont(caption);
        QColor muted = selected ? option.palette.color(QPalette::HighlightedText) : secondary(option.widget);
        p->setPen(muted);
        p->drawText(QRect(r.left(), r.top() + hm.height() + 2, r.width(), cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(captionRole).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(200, QFontMetrics(scaled(1.0, QFont::DemiBold)).height() + QFontMetrics(scaled(0.85)).height() + 2 + 12);
    }
};

// Small line icons drawn here, so the window needs no icon theme.
QIcon drawnIcon(const QString& name, const QColor& ink) {
    // An unknown name draws nothing and gives a fully transparent icon.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == "plus") {
        p.drawLine(16, 6, 16, 26);
        p.drawLine(6, 16, 26, 16);
    } else if (name == "square.and.arrow.down") {
        p.drawLine(16, 4, 16, 19);
        p.drawPolyline(QPolygon({QPoint(10, 13), QPoint(16, 19), QPoint(22, 13)}));
        p.drawPolyline(QPolygon({QPoint(9, 12), QPoint(5, 12), QPoint(5, 28), QPoint(27, 28), QPoint(27, 12), QPoint(23, 12)}));
    } else if (name == "play.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygon({QPoint(9, 6), QPoint(26, 16), QPoint(9, 26)}));
    }
    // Painting has to finish before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet("color: palette(mid);");
    return line;
}

QLabel* placeholder(const QString& title, const QString& description) {
    // The label shows this as rich text, so both strings are escaped before they are put in; a "<"
    // in a title would otherwise be read as markup.
    QString html = "<div align='center'><div style='font-size:28pt; color:gray;'>&#8801;</div>"
                   "<div style='font-size:15pt; font-weight:600;'>" + title.toHtmlEscaped() + "</div>";
    if (!description.isEmpty())
        html += "<div style='color:gray;'>" + description.toHtmlEscaped() + "</div>";
    html += "</div>";
    auto* label = new QLabel(html);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 0, 16, 0);
    return label;
}

// A null item, as when nothing is current or a click misses the rows, gives no id.
std::optional<UUID> idOf(const QListWidgetItem* item) {
    if (!item) return std::nullopt;
    return UUID::fromString(item->data(idRole).toString().toStdString());
}

}  // namespace

// The order matters: widgets are built first, then connected, then the store is observed, and last
// comes the first refresh. refreshList() touches the list, the placeholder and the error label, so
// the observer may not be registered before they exist.
ScriptsWindow::ScriptsWindow(ScriptStore& scripts, PrompterController& prompter, QWidget* parent)
    : QWidget(parent), model_(scripts, prompter) {
    setObjectName("scripts");
    setWindowTitle("Teleprompter");
    setMinimumSize(760, 480);
    resize(900, 600);
    chooseFiles = [](QWidget* parent) {
        std::vector<std::filesystem::path> files;
        // Cancelling the dialog gives an empty list, which goes to the model like any other
        // choice.
        for (const auto& name : QFileDialog::getOpenFileNames(
                 parent, "Import", QString(),
                 "Scripts (*.txt *.md *.markdown *.text *.rtf *.docx);;All files (*)"))
            files.emplace_back(name.toStdString());
        return files;
    };

    // The list column.
    auto* listColumn = new QWidget;
    auto* listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    new_ = new QToolButton;
    new_->setText("New script");
    new_->setIcon(drawnIcon("plus", palette().color(QPalette::ButtonText)));
    new_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    new_->setAutoRaise(true);
    import_ = new QToolButton;
    import_->setText("Import");
    import_->setIcon(drawnIcon("square.and.arrow.down", palette().color(QPalette::ButtonText)));
    import_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    import_->setToolTip("Import .txt, .md, .rtf or .docx");
    import_->setAutoRaise(true);
    toolbar->addStretch();
    toolbar->addWidget(new_);
    toolbar->addWidget(import_);
    listLayout->addLayout(toolbar);
    auto* listStack = new QStackedWidget;
    list_ = new QListWidget;
    // setItemDelegate() does not take ownership; the list as parent is what deletes the delegate.
    list_->setItemDelegate(new ScriptRowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setFrameShape(QFrame::NoFrame);
    noScripts_ = placeholder("No scripts", "Write one, or import a text, Markdown, RTF or Word file.");
    listStack->addWidget(list_);
    listStack->addWidget(noScripts_);
    listLayout->addWidget(listStack);
    saveError_ = new QLabel;
    saveError_->setObjectName("saveError");
    saveError_->setWordWrap(true);
    saveError_->setStyleSheet("color: #c0392b; padding: 8px;");
    saveError_->hide();
    listLayout->addWidget(saveError_);
    listColumn->setMinimumWidth(220);

    // The detail column: "Select a script", or the editor.
    detail_ = new QStackedWidget;
    // The order of the pages is a rule: refreshEditor() picks them by number, 0 for this
    // placeholder and 1 for the editor.
    detail_->addWidget(placeholder("Select a script", ""));
    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    title_ = new QLineEdit;
    title_->setPlaceholderText("Title");
    title_->setFrame(false);
    title_->setFont(scaled(1.55, QFont::DemiBold));
    title_->setStyleSheet("background: transparent;");
    statistics_ = new QLabel;
    statistics_->setFont(scaled(0.95));
    statistics_->setStyleSheet("color: gray;");
    start_ = new QPushButton("Start teleprompter");
    start_->setIcon(drawnIcon("play.fill", palette().color(QPalette::HighlightedText)));
    start_->setDefault(true);
    start_->setStyleSheet(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border-radius: 6px;"
        " padding: 5px 12px; font-weight: 600; }"
        "QPushButton:disabled { background: palette(midlight); color: palette(mid); }");
    header->addWidget(title_, 1);
    header->addStretch();
    header->addWidget(statistics_);
    header->addSpacing(12);
    header->addWidget(start_);
    editorLayout->addLayout(header);
    editorLayout->addWidget(divider());
    text_ = new QPlainTextEdit;
    QFont body = QApplication::font();
    body.setPixelSize(15);
    text_->setFont(body);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet("QPlainTextEdit { background: transparent; }");
    auto* textBox = new QVBoxLayout;
    textBox->setContentsMargins(12, 12, 12, 12);
    textBox->addWidget(text_);
    editorLayout->addLayout(textBox, 1);
    editorLayout->addWidget(divider());
    auto* help = new QLabel(QString::fromUtf8(ScriptsViewModel::helpLine.data(), qsizetype(ScriptsViewModel::helpLine.size())));
    help->setObjectName("helpLine");
    help->setFont(scaled(0.85));
    help->setStyleSheet("color: gray;");
    help->setContentsMargins(10, 10, 10, 10);
    // Spelled out as Ctrl+Alt, the keys take more than one line of a narrow window.
    help->setWordWrap(true);
    editorLayout->addWidget(help);
    detail_->addWidget(editor);

    auto* split = new QSplitter;
    split->addWidget(listColumn);
    split->addWidget(detail_);
    // Extra width goes to the editor, while the list keeps its size. The starting sizes, 260 and
    // 640, add up to the window's first width of 900.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 640});
    split->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // The observer refreshes the list alone, so an action that can put another script in the
    // editor has to refresh the editor itself.
    connect(new_, &QToolButton::clicked, this, [this] {
        model_.newScript();
        refreshList();
        refreshEditor();
    });
    connect(import_, &QToolButton::clicked, this, [this] {
        model_.importFiles(chooseFiles(this));
        refreshList();
        refreshEditor();
    });
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // refreshList() also moves the current row and deletes rows. Without this test those steps
        // would change the model's selection as if the user had clicked.
        if (refreshing_) return;
        model_.select(idOf(item));
        refreshEditor();
    });
    connect(list_, &QWidget::customContextMenuRequested, this, &ScriptsWindow::showContextMenu);
    // textEdited is sent for the user's typing but not for setText(), so this handler needs no
    // test of refreshing_.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.editTitle(text.toStdString());
    });
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        // Unlike textEdited, textChanged also fires for setPlainText(), so filling the editor
        // would otherwise count as an edit and be written back.
        if (refreshing_) return;
        model_.editText(text_->toPlainText().toStdString());
        refreshStatistics();
    });
    connect(start_, &QPushButton::clicked, this, [this] { model_.startTeleprompter(); });

    // The callback holds this window's address, so the token is kept for the destructor to end the
    // observation.
    token_ = scripts.observe([this] { refreshList(); });
    refreshList();
    refreshEditor();
}

// Without this the store would call into a destroyed window. The store must therefore outlive the
// window.
ScriptsWindow::~ScriptsWindow() { model_.store().unobserve(token_); }

void ScriptsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model is told first, so that both refreshes show whatever selection it settles on. This
    // runs each time the window is shown, not just the first.
    model_.shown();
    refreshList();
    refreshEditor();
}

// The rows follow the store; the editor is left alone so typing keeps its cursor.
void ScriptsWindow::refreshList() {
    // A plain flag, not a counter: a refresh nested inside another would clear it too early.
    refreshing_ = true;
    const auto& scripts = model_.store().scripts();
    while (list_->count() > int(scripts.size())) delete list_->takeItem(list_->count() - 1);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        QListWidgetItem* item = list_->item(int(i));
        if (!item) {
            item = new QListWidgetItem;
            list_->addItem(item);
        }
        const auto& s = scripts[i];
        item->setData(Qt::DisplayRole, QString::fromStdString(s.title));
        item->setData(captionRole, QString::fromStdString(ScriptsViewModel::rowCaption(s)));
        item->setData(idRole, QString::fromStdString(s.id.uuidString()));
    }
    // Selection marks the first row with the selected id.
    QListWidgetItem* selected = nullptr;
    if (auto id = model_.selection())
        for (int i = 0; i < list_->count() && !selected; ++i)
            if (idOf(list_->item(i)) == id) selected = list_->item(i);
    // With no match this sets no current row, and the line after it drops a highlight that may
    // remain.
    list_->setCurrentItem(selected);
    if (!selected) list_->clearSelection();
    // The cast relies on the list being a page of the stacked widget made in the constructor;
    // moving it into another container would break this line.
    static_cast<QStackedWidget*>(list_->parentWidget())->setCurrentWidget(scripts.empty() ? static_cast<QWidget*>(noScripts_) : list_);
    const auto& error = model_.store().saveError();
    saveError_->setVisible(error.has_value());
    if (error) saveError_->setText(QString::fromStdString(*error));
    refreshing_ = false;
}

// Setting the whole text puts the cursor back at the start and drops the undo history. Call it
// when another script may have come into the editor, not after a keystroke.
void ScriptsWindow::refreshEditor() {
    refreshing_ = true;
    const auto& editor = model_.editor();
    detail_->setCurrentIndex(editor ? 1 : 0);
    if (editor) {
        title_->setText(QString::fromStdString(editor->title));
        text_->setPlainText(QString::fromStdString(editor->text));
    }
    refreshing_ = false;
    refreshStatistics();
}

// Runs after each text edit as well as each editor refresh, because the Start button depends on
// the text: a new, empty script cannot be started until something is typed.
void ScriptsWindow::refreshStatistics() {
    statistics_->setText(QString::fromStdString(model_.statistics()));
    start_->setEnabled(model_.startEnabled());
}

void ScriptsWindow::showContextMenu(const QPoint& pos) {
    // The position is in the viewport's coordinates, which itemAt() expects and which the mapping
    // to the screen below starts from. A click below the last row finds no item and opens no menu.
    auto id = idOf(list_->itemAt(pos));
    if (!id) return;
    QMenu menu(this);
    // The actions hold a copy of the id, not the item, so they still name the right script if the
    // rows are refreshed while the menu is open.
    menu.addAction("Show in teleprompter", this, [this, id] { model_.showInTeleprompter(*id); });
    menu.addAction("Delete", this, [this, id] {
        model_.deleteScript(*id);
        refreshList();
        refreshEditor();
    });
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

// The caller owns the window unless a parent is given.
QWidget* createScriptsWindow(ScriptStore& scripts, PrompterController& prompter, QWidget* parent) {
    return new ScriptsWindow(scripts, prompter, parent);
}

}  // namespace ostrel::ui
