#include "app/ui/meetingdetail/MeetingDetailTabs.h"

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
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/meetingdetail/DetailsTab.h"
#include "app/core/meetingdetail/SpeakerRenaming.h"
#include "app/core/meetingdetail/TranscriptRows.h"
#include "app/core/recording/RecordingExport.h"

namespace ostrel::ui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* secondary(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// The content-unavailable layout: a title, a description and an action below, centred.
QWidget* unavailable(const QString& title, const QString& description, QWidget* action, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    auto* heading = new QLabel(title, box);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto* text = secondary(description, box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addWidget(action, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

QToolButton* languageMenuButton(const QString& label, const std::vector<OutputLanguage>& languages, bool enabled,
                                QWidget* parent, const std::function<void(const QString&)>& chosen) {
    auto* button = menuButton(label, "", parent);
    for (auto language : languages) {
        QString name = q(std::string(language.rawValue()));
        button->menu()->addAction(name, button, [chosen, name] { chosen(name); });
    }
    button->setEnabled(enabled);
    return button;
}

}  // namespace

TranscriptTabWidget::TranscriptTabWidget(const Meeting& meeting, const std::vector<std::string>* lines,
                                         const std::string& myName, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 8, 16, 8);

    for (const auto& row : transcriptRows(meeting, lines)) {
        auto* line = new QHBoxLayout();
        line->setSpacing(12);
        line->setContentsMargins(0, 2, 0, 2);

        auto* time = new QPushButton(q(row.time), list);
        time->setFlat(true);
        time->setCursor(Qt::PointingHandCursor);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF() * 0.85);
        time->setFont(mono);
        time->setStyleSheet("QPushButton { color: palette(link); border: none; padding: 0; }"
                            "QPushButton:disabled { color: palette(mid); }");
        time->setEnabled(false);  // until the player exists
        const double start = row.start;
        connect(time, &QPushButton::clicked, this, [this, start] { emit seekRequested(seekTime(start)); });
        timeButtons_.push_back(time);
        line->addWidget(time, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout();
        column->setSpacing(2);
        auto* speaker = new QToolButton(list);
        speaker->setText(q(row.speaker));
        speaker->setAutoRaise(true);
        speaker->setPopupMode(QToolButton::InstantPopup);
        speaker->setToolTip(tr("Rename this speaker"));
        speaker->setStyleSheet(QString("QToolButton { font-weight: 600; border: none; padding: 0; color: %1; }"
                                       "QToolButton::menu-indicator { image: none; width: 0; }")
                                   .arg(speakerNamesEqual(row.speaker, myName) ? "palette(highlight)" : "#6e6e6e"));
        QFont caption = speaker->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        speaker->setFont(caption);
        auto* menu = new QMenu(speaker);
        menu->addSection(tr("This is\u2026"));
        const std::string name = row.speaker;
        auto candidates = speakerCandidates(meeting, name);
        if (candidates.empty()) menu->addAction(tr("No attendees in the invite"))->setEnabled(false);
        for (const auto& candidate : candidates)
            menu->addAction(q(candidate), this, [this, name, candidate] { emit renameRequested(q(name), q(candidate)); });
        menu->addSeparator();
        menu->addAction(tr("Other name\u2026"), this, [this, name] {
            if (auto typed = askName(this, name)) emit renameRequested(q(name), q(*typed));
        });
        speaker->setMenu(menu);
        column->addWidget(speaker, 0, Qt::AlignLeft);

        auto* text = new QLabel(list);
        text->setTextFormat(Qt::PlainText);
        text->setText(q(row.text));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);
        line->addLayout(column, 1);
        rows->addLayout(line);
    }
    rows->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

void TranscriptTabWidget::setPlayerBar(QWidget* bar) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!divider_) {
        divider_ = new QFrame(this);
        divider_->setFrameShape(QFrame::HLine);
        divider_->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(0, divider_);
    }
    if (bar->parentWidget() != this) layout->insertWidget(0, bar);
    bar->show();
    for (auto* button : timeButtons_) button->setEnabled(true);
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
    rename->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text().toStdString();
}

TranslationTabWidget::TranslationTabWidget(const Meeting& meeting, const TranslationTab& tab,
                                           const std::string& myName, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto translate = [this](const QString& language) { emit translateRequested(language); };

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
        picker->setCurrentText(q(std::string(tab.shown->rawValue())));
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
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    for (const auto& section : detailsSections(meeting)) {
        auto* group = new QGroupBox(q(section.title), content);
        auto* form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        if (section.placeholder) form->addRow(secondary(q(*section.placeholder), group));
        for (const auto& row : section.rows) {
            QString label = q(row.label);
            if (row.secondLabelLine) label += "\n" + q(*row.secondLabelLine);
            auto* value = new QLabel(group);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setWordWrap(row.kind == DetailsRow::Kind::selectableText);
            if (row.kind == DetailsRow::Kind::link) {
                value->setTextFormat(Qt::RichText);
                value->setText(QString("<a href=\"%1\">%2</a>")
                                   .arg(QUrl(q(row.value)).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                        q(row.value).toHtmlEscaped()));
                value->setOpenExternalLinks(true);
            } else {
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
    b->setMenu(new QMenu(b));
    return b;
}

void fillExportMenu(QMenu* menu, const std::vector<ExportMenuItem>& items,
                    const std::function<void(const ExportMenuItem&)>& chosen) {
    for (const auto& item : items) {
        if (item.action == ExportAction::divider) {
            menu->addSeparator();
            continue;
        }
        auto* action = menu->addAction(q(item.label), menu, [chosen, item] { chosen(item); });
        action->setEnabled(item.enabled);
    }
}

void fillAIMenu(QMenu* menu, const std::function<void(AIMenuAction, std::optional<OutputLanguage>)>& chosen) {
    auto languages = [&](const QString& title, AIMenuAction action) {
        auto* sub = menu->addMenu(title);
        for (auto language : OutputLanguage::allCases())
            sub->addAction(q(std::string(language.rawValue())), menu, [chosen, action, language] { chosen(action, language); });
    };
    languages(QObject::tr("Write notes in"), AIMenuAction::writeNotes);
    languages(QObject::tr("Translate transcript to"), AIMenuAction::translate);
    menu->addSeparator();
    menu->addAction(QObject::tr("Transcribe again"), menu, [chosen] { chosen(AIMenuAction::transcribeAgain, std::nullopt); });
}

void fillAskAIMenu(QMenu* menu, const AIMenus& menus,
                   const std::function<void(std::optional<askai::Assistant>, bool)>& handOff) {
    for (auto assistant : askai::Assistant::allCases()) {
        menu->addSection(assistantIcon(assistant), q(assistant.displayName()));
        menu->addAction(QObject::tr("Notes and transcript"), menu, [handOff, assistant] { handOff(assistant, true); })
            ->setEnabled(menus.notesAndTranscript);
        menu->addAction(QObject::tr("Notes only"), menu, [handOff, assistant] { handOff(assistant, false); })
            ->setEnabled(menus.notesOnly);
    }
    menu->addSeparator();
    menu->addAction(QObject::tr("Copy for any AI"), menu, [handOff] { handOff(std::nullopt, true); })
        ->setEnabled(menus.notesAndTranscript);
}

QIcon assistantIcon(askai::Assistant assistant) {
    for (const auto& id : assistant.desktopIDs()) {
        QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, q(id) + ".desktop");
        if (file.isEmpty()) continue;
        QSettings entry(file, QSettings::IniFormat);
        QString icon = entry.value("Desktop Entry/Icon").toString();
        QIcon found = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
        if (found.isNull()) return {};
        return QIcon(found.pixmap(16, 16));
    }
    return {};
}

askai::Desktop systemDesktop() {
    askai::Desktop desktop;
    desktop.copyToClipboard = [](const std::string& text) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(q(text));
    };
    desktop.findApplication = [](const std::string& id) -> std::optional<std::string> {
        QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, q(id) + ".desktop");
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    };
    desktop.openApplication = [](const std::string& desktopFile) {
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
    if (bus.isConnected() && bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
    return QProcess::startDetached("xdg-open", {QString::fromStdString(folder.parent_path().string())});
}

SaveType saveType(std::string_view contentType) {
    if (contentType == contentTypeMarkdown) return {QObject::tr("Markdown (*.md)"), "md"};
    if (contentType == contentTypeMPEG4Audio) return {QObject::tr("Audio (*.m4a)"), "m4a"};
    if (contentType == contentTypeMPEG4Movie) return {QObject::tr("Video (*.mp4)"), "mp4"};
    return {QObject::tr("Text (*.txt)"), "txt"};
}

TextPathChooser fileDialogChooser(QWidget* parent) {
    return [parent](const std::string& proposedName, std::string_view contentType) -> std::optional<std::filesystem::path> {
        // The panel opens where the user last saved in this run, else in the documents folder:
        // never in whatever folder the program happened to be started from.
        static QString lastFolder;
        QString folder = lastFolder;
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
        lastFolder = QFileInfo(path).absolutePath();
        return std::filesystem::path(path.toStdString());
    };
}

}  // namespace ostrel::ui
