/*
 * Shows one meeting: a header with title, facts and toolbar, and below it a stack of pages for
 * notes, transcript, translation and details. setMeeting stores a copy and asks for a render;
 * renderNow refreshes the header, lets rebuildTabs compare a snapshot of its inputs with the last
 * one, and then fills the notes page. Transcript and translation are only marked stale there, and
 * showTab builds them when their tab is in view. A single player bar is handed between the two
 * line lists. Work on the meeting goes out through the callbacks in ops_, which are tested before
 * use because they may be unset.
 */
#include "app/ui/detail/MeetingDetailView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/library/MeetingDetailModel.h"
#include "app/core/meetingdetail/AskAI.h"
#include "app/core/meetingdetail/Playback.h"
#include "app/core/meetingdetail/SpeakerRenaming.h"
#include "app/core/meetingdetail/TranslationTab.h"
#include "app/core/recording/RecordingExport.h"
#include "app/ui/detail/EmptyState.h"
#include "app/ui/detail/MarkdownText.h"
#include "app/ui/meetingdetail/MeetingDetailTabs.h"
#include "app/ui/meetingdetail/PlayerBar.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A dimmed label for one header fact. Plain text format keeps a value that looks like markup from
// being rendered as such.
QLabel* fact(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setForegroundRole(QPalette::PlaceholderText);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// An empty page with its layout already in place; setPage relies on that layout when it swaps the
// content.
QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

}  // namespace

MeetingDetailView::MeetingDetailView(LibraryOperations operations, QWidget* parent)
    : QWidget(parent), ops_(std::move(operations)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget;
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(8);

    title_ = new QLineEdit;
    title_->setObjectName("title");
    title_->setPlaceholderText(tr("Title"));
    title_->setFrame(false);
    title_->setStyleSheet("QLineEdit { background: transparent; }");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    connect(title_, &QLineEdit::returnPressed, this, &MeetingDetailView::commitTitle);
    h->addWidget(title_);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(10);
    platform_ = fact(header);
    started_ = fact(header);
    duration_ = fact(header);
    language_ = fact(header);
    platform_->setObjectName("platform");
    started_->setObjectName("started");
    duration_->setObjectName("duration");
    language_->setObjectName("language");
    for (auto* l : {platform_, started_, duration_, language_}) facts->addWidget(l);
    facts->addStretch(1);
    spinner_ = new QProgressBar;
    // An empty range makes Qt draw a moving busy indicator in place of a percentage.
    spinner_->setRange(0, 0);
    spinner_->setMaximumSize(60, 10);
    spinner_->setTextVisible(false);
    busy_ = fact(header);
    busy_->setObjectName("busy");
    facts->addWidget(spinner_);
    facts->addWidget(busy_);
    h->addLayout(facts);

    error_ = new QLabel;
    error_->setObjectName("error");
    error_->setTextFormat(Qt::PlainText);  // a server's answer may look like markup
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #d70015;");
    h->addWidget(error_);

    tabs_ = new QTabBar;
    tabs_->setObjectName("tabs");
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    // Tabs are added in allCases() order, and the code casts between tab index and enum value.
    // That order, the enum values and the order of the pages added to content_ must therefore
    // agree.
    for (auto tab : DetailTab::allCases()) tabs_->addTab(QString::fromUtf8(tab.rawValue().data(), tab.rawValue().size()));
    // The tab picker, then the toolbar group: the transcription or AI slot, Ask AI, Export.
    auto* tabRow = new QHBoxLayout;
    tabRow->addWidget(tabs_, 0, Qt::AlignLeft);
    tabRow->addStretch(1);
    transcribe_ = new QPushButton(tr("Transcribe"));
    transcribe_->setObjectName("toolbarTranscribe");
    connect(transcribe_, &QPushButton::clicked, this, [this] {
        // The setting is read at the click, so a change made after the view was built counts.
        bool autoSummarise = platform::defaults::UserDefaults::standard()->boolean("autoSummarise");
        if (meeting_ && ops_.transcribe) ops_.transcribe(meeting_->id, autoSummarise);
    });
    ai_ = menuButton(tr("AI"), "ai");
    // Filled once, here; the handler looks up meeting_ when an entry is chosen, so the menu needs
    // no refill for another meeting. Notes and translation dereference the language, so those
    // actions must come with one. Transcribing again passes false, whatever the autoSummarise
    // setting says.
    fillAIMenu(ai_->menu(), [this](AIMenuAction action, std::optional<OutputLanguage> language) {
        if (!meeting_) return;
        switch (action) {
            case AIMenuAction::writeNotes:
                if (ops_.writeNotes) ops_.writeNotes(meeting_->id, *language);
                break;
            case AIMenuAction::translate: startTranslation(*language); break;
            case AIMenuAction::transcribeAgain:
                if (ops_.transcribe) ops_.transcribe(meeting_->id, false);
                break;
        }
    });
    askAI_ = menuButton(tr("Ask AI"), "askAI");
    askAI_->setToolTip(tr("Continue in Claude or ChatGPT"));
    export_ = menuButton(tr("Export"), "export");
    for (QWidget* w : {static_cast<QWidget*>(transcribe_), static_cast<QWidget*>(ai_), static_cast<QWidget*>(askAI_),
                       static_cast<QWidget*>(export_)})
        tabRow->addWidget(w);
    h->addLayout(tabRow);
    v->addWidget(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    v->addWidget(divider);

    content_ = new QStackedWidget;
    notesStack_ = new QStackedWidget;
    notesScroll_ = new QScrollArea;
    notesScroll_->setObjectName("notesScroll");
    // Lets the page follow the width of the scroll area, so the notes wrap to it instead of
    // keeping a width of their own.
    notesScroll_->setWidgetResizable(true);
    notesScroll_->setFrameShape(QFrame::NoFrame);
    auto* notesPage = new QWidget;
    auto* notesLayout = new QHBoxLayout(notesPage);
    notesLayout->setContentsMargins(20, 20, 20, 20);
    notes_ = new MarkdownText;
    notes_->setObjectName("notes");
    notes_->setMaximumWidth(760);
    notes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The notes widen up to their maximum of 760; the stretch after them takes what is left over,
    // which keeps them at the left.
    notesLayout->addWidget(notes_, 1);
    notesLayout->addStretch(0);
    notesScroll_->setWidget(notesPage);
    notesEmpty_ = new EmptyState;
    notesEmpty_->setObjectName("notesEmpty");
    notesStack_->addWidget(notesScroll_);
    notesStack_->addWidget(notesEmpty_);
    content_->addWidget(notesStack_);
    transcriptPage_ = page("transcriptPage");
    translationPage_ = page("translationPage");
    detailsPage_ = page("detailsPage");
    for (auto* p : {transcriptPage_, translationPage_, detailsPage_}) content_->addWidget(p);
    v->addWidget(content_, 1);

    // The stored tab is selected before currentChanged is connected, so restoring it does not
    // store it again. That is why showTab is called by hand; with no meeting set yet it builds
    // nothing and only picks the page.
    tabs_->setCurrentIndex(static_cast<int>(static_cast<cases::DetailTab>(DetailTab::stored())));
    showTab();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when no tab is current, which is no valid enum value to store.
        if (index < 0) return;
        DetailTab(static_cast<cases::DetailTab>(index)).store();
        showTab();
    });

    // A child of the view but in no layout, so it floats above the content; placeToast positions
    // it.
    toast_ = new QLabel(this);
    toast_->setObjectName("toast");
    toast_->setStyleSheet(
        "background: palette(window); border: 1px solid rgba(0,0,0,60); border-radius: 14px; padding: 8px 16px;");
    QFont toastFont = toast_->font();
    toastFont.setWeight(QFont::Medium);
    toast_->setFont(toastFont);
    toast_->hide();
}

void MeetingDetailView::setMeeting(const Meeting& meeting) {
    // Only a different id counts as another meeting. An update of the same one leaves the title
    // field alone, so text being typed there is not overwritten.
    bool fresh = !meeting_ || meeting_->id != meeting.id;
    meeting_ = meeting;
    if (fresh) {
        title_->setText(q(meeting.title));
        title_->setCursorPosition(0);  // a long title shows from its start, not its end
        // Makes the timer of an earlier toast out of date, so it cannot hide a message shown later
        // for this meeting.
        ++toastGeneration_;
        toast_->hide();
        toast_->clear();
    }
    render();
}

void MeetingDetailView::render() { render_(); }

void MeetingDetailView::renderNow() {
    if (!meeting_) return;
    const Meeting& m = *meeting_;
    // Maps meeting ids to a text for the work under way. A meeting that is not in the map is not
    // busy.
    auto busyMap = ops_.busy ? ops_.busy() : std::map<UUID, std::string>{};
    auto found = busyMap.find(m.id);
    std::optional<std::string> busy = found != busyMap.end() ? std::optional(found->second) : std::nullopt;
    bool recording = ops_.recordingID && ops_.recordingID() == m.id;

    auto header = makeDetailHeader(m, busy, std::chrono::system_clock::now());
    // The header is set on every pass, even when rebuildTabs finds nothing changed, since it
    // depends on the current time and on the busy text. Optional parts that are absent are emptied
    // and hidden.
    platform_->setText(q(header.platform));
    started_->setText(q(header.started));
    duration_->setText(q(header.duration));
    language_->setText(header.language ? q(*header.language) : QString());
    language_->setVisible(header.language.has_value());
    spinner_->setVisible(header.busy.has_value());
    busy_->setText(header.busy ? q(*header.busy) : QString());
    busy_->setVisible(header.busy.has_value());
    error_->setText(header.error ? q(*header.error) : QString());
    error_->setVisible(header.error.has_value());

    auto notesMode = notesModeRaw().value_or(std::string());
    // rebuildTabs must run before showTab: it marks the pages stale and settles the player, and
    // showTab then builds the page in view and places the player in it.
    rebuildTabs(busy.has_value(), recording, notesMode);
    showTab();

    auto language = OutputLanguage::current();
    auto tab = makeNotesTab(m, recording, busy.has_value(), notesModeIsOn(notesModeRaw()),
                            language.rawValue());
    if (tab.state == NotesTabState::notes) {
        // Unchanged notes are not set again, which would recreate every label and lose a text
        // selection. The notes state has to imply a summary, because it is dereferenced here.
        if (notes_->markdown() != *m.summary) notes_->setMarkdown(*m.summary);
        notesStack_->setCurrentWidget(notesScroll_);
        return;
    }
    // set() also removes the buttons of the last pass, leaving just the two stretches of the row.
    // Inserting at 1, and then at 2, puts the new buttons between them and so keeps them centred.
    notesEmpty_->set(q(tab.title), q(tab.description));
    auto* actions = notesEmpty_->actions();
    // The buttons capture the id by value, so each acts on the meeting it was made for.
    UUID id = m.id;
    switch (tab.state) {
        case NotesTabState::notTranscribed: {
            auto* b = new QPushButton(tr("Transcribe"));
            b->setEnabled(tab.transcribeEnabled);
            connect(b, &QPushButton::clicked, this, [this, id] {
                bool autoSummarise = platform::defaults::UserDefaults::standard()->boolean("autoSummarise");
                if (ops_.transcribe) ops_.transcribe(id, autoSummarise);
            });
            actions->insertWidget(1, b);
            break;
        }
        case NotesTabState::noNotesYet: {
            auto* write = new QPushButton(q(tab.writeNotesTitle));
            write->setEnabled(tab.notesActionsEnabled);
            connect(write, &QPushButton::clicked, this, [this, id, language] {
                if (ops_.writeNotes) ops_.writeNotes(id, language);
            });
            auto* another = menuButton(tr("Another language"), "anotherLanguage");
            another->setEnabled(tab.notesActionsEnabled);
            for (auto l : OutputLanguage::allCases())
                another->menu()->addAction(QString::fromUtf8(l.rawValue().data(), l.rawValue().size()), this, [this, id, l] {
                    if (ops_.writeNotes) ops_.writeNotes(id, l);
                });
            actions->insertWidget(1, write);
            actions->insertWidget(2, another);
            break;
        }
        case NotesTabState::notesOff: {
            auto* b = new QPushButton(tr("Turn on notes"));
            connect(b, &QPushButton::clicked, this, [this] {
                if (ops_.openSettings) ops_.openSettings();
            });
            actions->insertWidget(1, b);
            break;
        }
        // The other states show their title and description without a button.
        default: break;
    }
    notesStack_->setCurrentWidget(notesEmpty_);
}

void MeetingDetailView::showTab() {
    int index = tabs_->currentIndex();
    // Without transcript lines the Transcript tab shows what the Notes tab shows.
    bool noTranscript = meeting_ && meeting_->transcript.empty();
    if (index == static_cast<int>(cases::DetailTab::transcript) && noTranscript) index = 0;
    // Both builders read built_, so nothing is built before the first rebuildTabs. A page is built
    // once and then reused until it is marked stale again.
    if (meeting_ && built_) {
        if (index == static_cast<int>(cases::DetailTab::transcript) && transcriptStale_) buildTranscript();
        if (index == static_cast<int>(cases::DetailTab::translation) && translationStale_) buildTranslation();
    }
    content_->setCurrentIndex(index);
    if (!player_) return;
    if (index == static_cast<int>(cases::DetailTab::translation) && translationList_)
        translationList_->setPlayerBar(player_);
    else if (transcriptList_)
        transcriptList_->setPlayerBar(player_);
}

// Replaces what a page shows; a null content just empties it. The player is never deleted here, as
// it outlives the lists that hold it.
void MeetingDetailView::setPage(QWidget* page, QWidget* content) {
    auto* layout = page->layout();
    while (auto* item = layout->takeAt(0)) {
        // Out of the page at once; deleted later, since the signal that got here may come from it.
        if (auto* w = item->widget(); w && w != player_) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (content) layout->addWidget(content);
}

void MeetingDetailView::rebuildTabs(bool busy, bool recording, const std::string& notesMode) {
    // Everything the tabs and toolbar depend on, kept as one value so that a single comparison
    // decides whether to rebuild. Busy is held as a flag: going from idle to busy rebuilds, while
    // a busy text changing from one wording to another only alters the header.
    Built now{*meeting_, busy, recording, notesMode, shownTranslation_,
              ops_.integrations ? ops_.integrations() : std::vector<Integration>{}, Settings::myName()};
    if (built_ && *built_ == now) return;
    bool fresh = !built_ || built_->meeting.id != meeting_->id;
    // Stored before rebuildToolbar and the page builders, which take the integrations, the user's
    // name and the notes mode from it.
    built_ = std::move(now);
    const Meeting& m = *meeting_;
    rebuildToolbar(busy, recording, notesMode);

    // Another meeting's recording goes; this one's is kept out of the old transcript while that
    // is replaced.
    if (fresh) retirePlayer();
    if (player_) {
        player_->hide();
        player_->setParent(this);
    }
    if (!player_ && !recording && !m.transcript.empty() && ops_.root)
        player_ = PlayerBar::create(playbackSource(m, ops_.root() / m.id.uuidString()), this);

    // The transcript and the translation are built when their tab shows: a long meeting's
    // lines cost nothing while its notes are read.
    transcriptList_ = nullptr;
    translationList_ = nullptr;
    // By now the player belongs to the view itself. Had it stayed inside an old list, Qt would
    // have deleted it along with that list.
    setPage(transcriptPage_, nullptr);
    setPage(translationPage_, nullptr);
    transcriptStale_ = translationStale_ = true;

    // The details page is built at once rather than when its tab shows, so it needs no stale flag.
    auto* details = new DetailsTabWidget(m);
    details->setObjectName("details");
    setPage(detailsPage_, details);
}

void MeetingDetailView::buildTranscript() {
    // Cleared before the early return, so a meeting without lines is not tried again until the
    // next rebuild.
    transcriptStale_ = false;
    const Meeting& m = *meeting_;
    if (m.transcript.empty()) return;
    auto* t = new TranscriptTabWidget(m, nullptr, built_->myName);
    t->setObjectName("transcript");
    connect(t, &TranscriptTabWidget::renameRequested, this,
            [this](const QString& from, const QString& to) { renameSpeaker(from.toStdString(), to.toStdString()); });
    // rebuildTabs has already made or kept the player, so a seek from a line can be wired straight
    // to it.
    if (player_) connect(t, &TranscriptTabWidget::seekRequested, player_, &PlayerBar::seek);
    transcriptList_ = t;
    setPage(transcriptPage_, t);
}

void MeetingDetailView::buildTranslation() {
    translationStale_ = false;
    const Meeting& m = *meeting_;
    auto translation = translationTab(m, shownTranslation_, built_->notesMode, built_->busy);
    auto* tw = new TranslationTabWidget(m, translation, built_->myName);
    tw->setObjectName("translation");
    connect(tw, &TranslationTabWidget::shownTranslationChanged, this, [this](const QString& language) {
        // The shown language is part of the snapshot, so this render rebuilds the page, and this
        // very widget is replaced. setPage's deferred deletion is what lets the signal finish
        // first.
        shownTranslation_ = language.toStdString();
        render();
    });
    connect(tw, &TranslationTabWidget::translateRequested, this, [this](const QString& language) {
        // A name that matches no language yields an empty optional, and the request is dropped.
        if (auto l = OutputLanguage::fromRawValue(language.toStdString())) startTranslation(*l);
    });
    connect(tw, &TranslationTabWidget::settingsRequested, this, [this] {
        if (ops_.openSettings) ops_.openSettings();
    });
    translationList_ = tw->transcript();
    // The tab may have no list of lines, for which transcript() is null; showTab then offers the
    // player to the transcript list, if there is one.
    if (auto* lines = tw->transcript()) {
        connect(lines, &TranscriptTabWidget::renameRequested, this,
                [this](const QString& from, const QString& to) { renameSpeaker(from.toStdString(), to.toStdString()); });
        if (player_) connect(lines, &TranscriptTabWidget::seekRequested, player_, &PlayerBar::seek);
    }
    setPage(translationPage_, tw);
}

// Must run while transcriptList_ and translationList_ still point at the old lists, because their
// connections to the player are cut here. The bar lives on until the event loop deletes it, and
// without the cuts it could still receive seeks or send signals.
void MeetingDetailView::retirePlayer() {
    PlayerBar* old = player_;
    if (!old) return;
    player_ = nullptr;
    old->hide();
    old->setParent(this);
    old->disconnect();
    for (QObject* list : {static_cast<QObject*>(transcriptList_), static_cast<QObject*>(translationList_)})
        if (list) QObject::disconnect(list, nullptr, old, nullptr);
    old->deleteLater();
}

void MeetingDetailView::rebuildToolbar(bool busy, bool recording, const std::string& notesMode) {
    const Meeting& m = *meeting_;
    auto menus = aiMenus(m, notesMode, busy, recording);
    // The two buttons share one slot, so at most one of them is visible.
    transcribe_->setVisible(menus.slot == PipelineSlot::transcribe);
    transcribe_->setEnabled(menus.slotEnabled);
    ai_->setVisible(menus.slot == PipelineSlot::aiMenu);
    ai_->setEnabled(menus.slotEnabled);

    askAI_->setVisible(menus.askAI);
    // Emptied before each refill, or entries from earlier rebuilds would pile up.
    askAI_->menu()->clear();
    fillAskAIMenu(askAI_->menu(), menus, [this](std::optional<askai::Assistant> assistant, bool includeTranscript) {
        if (!meeting_) return;
        auto desktop = systemDesktop();
        // No assistant means the prompt is copied to the clipboard for use anywhere; otherwise the
        // chosen one is opened, and an empty hint means there is nothing to tell.
        if (!assistant) {
            desktop.copyToClipboard(askai::prompt(*meeting_, includeTranscript));
            showToast(q(std::string(askai::copiedForAnyAI)));
            return;
        }
        auto hint = askai::open(*assistant, *meeting_, includeTranscript, desktop);
        if (!hint.empty()) showToast(q(hint));
    });

    export_->menu()->clear();
    fillExportMenu(export_->menu(), exportMenu(m, built_->integrations),
                   [this](const ExportMenuItem& item) { exportItem(item); });
}

void MeetingDetailView::exportItem(const ExportMenuItem& item) {
    if (!meeting_) return;
    // A copy, so that the whole export concerns one meeting even if meeting_ is replaced while a
    // file dialog is open.
    const Meeting m = *meeting_;
    switch (item.action) {
        case ExportAction::recording: {
            if (!ops_.store) return;
            if (auto failure = exportRecording(m, ops_.store(), fileDialogChooser(this)))
                showToast(tr("Could not save the recording: %1").arg(q(*failure)));
            return;
        }
        case ExportAction::sendToIntegration: {
            if (!ops_.integrations || !ops_.deliverToIntegration) return;
            // Looked up again by id at the click, since the list may have changed after the menu
            // was filled. If the integration is gone, nothing is sent.
            for (const auto& integration : ops_.integrations())
                if (integration.id == item.integration) {
                    ops_.deliverToIntegration(m.id, sendEvent(m), integration);
                    return;
                }
            return;
        }
        case ExportAction::revealFolder:
            if (ops_.showInFileManager && ops_.root) ops_.showInFileManager(ops_.root() / m.id.uuidString());
            return;
        // The remaining actions are text exports, handled below the switch.
        default: break;
    }
    if (auto file = textExportFor(item, m)) {
        // A write that fails must not pass for a saved file.
        if (auto error = saveTextWithPanel(*file, fileDialogChooser(this)))
            showToast(tr("Could not save the file: %1").arg(q(error.message())));
    }
}

void MeetingDetailView::startTranslation(OutputLanguage language) {
    if (!meeting_) return;
    // Set before the tab changes, because switching runs showTab, which may build the translation
    // page from this value. The render at the end picks up the new language even when the tab was
    // already current and no signal came.
    shownTranslation_ = std::string(language.rawValue());
    tabs_->setCurrentIndex(static_cast<int>(cases::DetailTab::translation));
    if (ops_.translate) ops_.translate(meeting_->id, language);
    render();
}

void MeetingDetailView::renameSpeaker(const std::string& from, const std::string& to) {
    if (!meeting_ || !ops_.store) return;
    // relabelSpeaker is also told whether a summary exists. It returns a message only when there
    // is something to show.
    if (auto toast = relabelSpeaker(ops_.store(), meeting_->id, meeting_->summary.has_value(), from, to))
        showToast(q(*toast));
}

std::optional<std::string> MeetingDetailView::notesModeRaw() {
    // A stored value wins and is read on each call, so a changed setting is noticed at the next
    // render. The cached mode is only the fallback.
    auto stored = platform::defaults::UserDefaults::standard()->string("notesMode");
    if (stored) return stored;
    // Nothing stored: the configured mode, looked up once (it asks the keychain).
    if (!configuredNotesMode_) configuredNotesMode_ = std::string(NotesMode::current().rawValue());
    return configuredNotesMode_;
}

void MeetingDetailView::commitTitle() {
    if (meeting_ && ops_.commitTitle) ops_.commitTitle(meeting_->id, title_->text().toStdString());
}

void MeetingDetailView::showToast(const QString& text) {
    toast_->setText(text);
    toast_->adjustSize();
    placeToast();
    toast_->show();
    toast_->raise();
    // Each toast takes the next number. If one is shown at 0 seconds and another at 3, the first
    // timer fires at 5, finds a newer number and does nothing; the second hides its own message at
    // 8.
    int generation = ++toastGeneration_;
    QTimer::singleShot(5000, this, [this, generation, text] {
        // A newer message runs its own time.
        if (generation == toastGeneration_ && toast_->text() == text) {
            toast_->hide();
            toast_->clear();
        }
    });
}

// isHidden() asks about the label's own state, so the text is reported even while the window
// around it is not on screen.
QString MeetingDetailView::toast() const { return toast_->isHidden() ? QString() : toast_->text(); }

void MeetingDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The toast is in no layout, so it has to be moved by hand whenever the view changes size.
    placeToast();
}

void MeetingDetailView::placeToast() {
    // Centred, 20 pixels above the lower edge: in a view of 800 by 600, a toast of 200 by 40 lands
    // at 300, 540. Its size must be settled first, hence adjustSize() in showToast.
    toast_->move((width() - toast_->width()) / 2, height() - toast_->height() - 20);
}

}  // namespace ostrel::ui
