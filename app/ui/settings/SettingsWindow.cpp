/*
 * Builds the settings window as a tab widget: a general tab, an audio tab and, when a store is
 * given, an integrations tab. A user's change goes from a widget's signal into the tab's model
 * object, and where other widgets depend on it the handler calls a refresh that reads the model
 * back into them. As refreshing sets the same widgets that report changes, it blocks their signals
 * or relies on signals that a program's change does not raise. In the general tab, network and
 * calendar work goes through ui::runInBackground, and its answer is put into the model and shown
 * on the main thread. The two functions at the end create the window and scroll it to the account
 * section.
 */
#include "app/ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/integrations/IntegrationStore.h"
#include "app/core/preferences/IntegrationsSettings.h"
#include "app/core/settings/Settings.h"
#include "app/ui/settings/Background.h"

namespace ostrel {

namespace {

// Passes the length along, so the view needs no terminating null. The bytes are read as UTF-8,
// which is also what s() produces, so valid text comes through a field and back unchanged.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
std::string s(const QString& text) { return text.toStdString(); }

// Captions and error lines show texts as written: an error may be a server's answer that looks
// like markup.
QLabel* caption(QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet("color: palette(placeholder-text); font-size: 11px;");
    return label;
}

// A new line is empty but not hidden. Each user of it hides it from its refresh, through showText
// or the form's setRowVisible, while there is no error to show.
QLabel* redLine() {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet("color: #c62828; font-size: 11px;");
    return label;
}

// The signing secret on one line, in a monospaced font: a revealed secret wider than the field is
// elided in the middle (Copy copies it whole), the bullets of a hidden one always fit, and the
// placeholder shows in the quiet colour when there is none.
class SecretField : public QLabel {
public:
    SecretField() {
        setFont(QFont("monospace"));
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setPlaceholder(const QString& placeholder) {
        placeholder_ = placeholder;
        update_();
    }
    // Refreshing the pane calls this with the same text again and again, and the early return
    // spares the label a new style sheet and a new elision each time. An empty first secret
    // returns here too, as full_ starts empty; the placeholder is already drawn by then, because
    // setPlaceholder does its own update.
    void setSecret(const QString& secret) {
        if (secret == full_) return;
        full_ = secret;
        update_();
    }
    // The whole text as it was set. QLabel::text() may hold the elided form or the placeholder
    // instead.
    const QString& secret() const noexcept { return full_; }
    // Room for the 24 bullets of a hidden secret, which are never cut.
    QSize minimumSizeHint() const override {
        // QLabel would take its minimum from the text now shown, so a long revealed secret would
        // keep the layout from narrowing the field. With a minimum tied to the bullets, plus 4
        // pixels to spare, the field can shrink and the text is elided to fit.
        return {fontMetrics().horizontalAdvance(bullets()) + 4, QLabel::minimumSizeHint().height()};
    }
    // Measured from the full text, not from what the label shows. Measured from the elided text,
    // the field would go on asking for the narrow width it was cut to and would not grow back when
    // there is room.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_.isEmpty() ? placeholder_ : full_), QLabel::sizeHint().height()}; }

protected:
    // The cut depends on the width, so the text is elided anew at each change of size, starting
    // from full_ and not from the text already cut.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        update_();
    }

private:
    // Puts full_ or the placeholder on screen, and has to follow each change of either one or of
    // the width. The underscore keeps it apart from QWidget::update(), which schedules a repaint.
    void update_() {
        if (full_.isEmpty()) {
            setStyleSheet("color: palette(placeholder-text);");
            setText(placeholder_);
            setAccessibleName(placeholder_);
            return;
        }
        setStyleSheet(QString());
        // elidedText returns text that fits as it is: 150 pixels of text in a field of 200 stay
        // whole, while 300 pixels keep their start and end around an ellipsis. The 24 bullets skip
        // this step, so that a hidden secret does not show an ellipsis.
        setText(full_ == bullets() ? full_ : fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
        // Clears the placeholder that an earlier empty state left as the accessible name. With no
        // name set, a screen reader is given the label's text.
        setAccessibleName(QString());
    }
    static QString bullets() { return QString(24, QChar(0x2022)); }
    QString full_, placeholder_;
};

// Null hides the label and leaves its old text in place; an empty string still shows it, as a
// blank line. The label must already sit in a parent widget, because making a parentless one
// visible opens it as a window of its own.
void showText(QLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    if (text) label->setText(q(*text));
}

// Fills a picker; no row is selected when the stored value is none of the tags.
template <class Tag>
void fill(QComboBox* combo, const std::vector<Choice<Tag>>& choices, const Tag& current) {
    // Clearing sets the current index to -1 and the first added item moves it to 0, before the
    // right row is chosen below. None of these steps goes out as a signal.
    QSignalBlocker block(combo);
    combo->clear();
    int selected = -1;
    for (const auto& c : choices) {
        // count() is read before the item is added, so it is the index this item is about to get:
        // when the third choice matches, two are in the list and selected becomes 2. If a tag
        // occurs twice, the later row wins.
        if (c.tag == current) selected = combo->count();
        // Numbers and booleans are stored as they are, so a handler can read them with toInt();
        // other tags are stored as text and read with toString().
        if constexpr (std::is_same_v<Tag, int> || std::is_same_v<Tag, bool>) combo->addItem(q(c.label), c.tag);
        else combo->addItem(q(c.label), q(c.tag));
    }
    // Needed for -1 as well: adding items to an empty combo box selects the first one, so a stored
    // value that is not offered would otherwise look like the first choice.
    combo->setCurrentIndex(selected);
}

// `form` is an output: the caller's pointer is turned to the new section's form, and the addRow
// calls after it land there. The growth policy is set explicitly because the default one depends
// on the platform's style.
QGroupBox* section(QVBoxLayout* into, const char* title, QFormLayout*& form) {
    auto* box = new QGroupBox(title);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    into->addWidget(box);
    return box;
}

// A row of exclusive buttons bound to a text setting, drawn like a segmented picker.
class Segments : public QWidget {
public:
    Segments(const std::vector<Choice<std::string>>& choices, std::function<void(std::string)> changed) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (const auto& c : choices) {
            auto* b = new QPushButton(q(c.label));
            b->setCheckable(true);
            b->setAutoExclusive(true);
            tags_.push_back({b, c.tag});
            row->addWidget(b);
            // clicked comes from the user, while setChecked in select() raises toggled, so showing
            // a value does not call `changed`. Clicking the segment that is already pressed does
            // call it, with the same tag again.
            connect(b, &QPushButton::clicked, this, [changed, tag = c.tag] { changed(tag); });
        }
    }
    // Exclusivity is lifted around each change because Qt refuses to uncheck the checked button of
    // an exclusive set. Without this, a tag that matches no segment would leave the old one
    // pressed; now every button ends up as its own comparison says, possibly with none pressed.
    void select(const std::string& tag) {
        for (auto& [b, t] : tags_) {
            QSignalBlocker block(b);
            b->setAutoExclusive(false);
            b->setChecked(t == tag);
            b->setAutoExclusive(true);
        }
    }

private:
    std::vector<std::pair<QPushButton*, std::string>> tags_;
};

// The constructor builds the rows of all sections once, and refresh() decides which of them show.
// The line edits get their text in the constructor and refresh() does not rewrite them, so the
// cursor stays put while the user types.
class GeneralTab : public QWidget {
public:
    explicit GeneralTab(GeneralServices services) : model_(std::move(services)) {
        auto* outer = new QVBoxLayout(this);
        auto* scroll = new QScrollArea;
        scroll_ = scroll;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        auto* content = new QWidget;
        scroll->setWidget(content);
        auto* v = new QVBoxLayout(content);
        QFormLayout* f = nullptr;

        section(v, "You", f);
        name_ = new QLineEdit(q(model_.myName()));
        name_->setPlaceholderText("Me");
        // textEdited is raised by the user's typing and not by setText, and each keystroke is
        // written to the model at once; there is no button to apply the changes.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setMyName(s(t)); });
        f->addRow("Your name in transcripts", name_);
        login_ = new QCheckBox("Open at login");
        // refresh() reads the setting back after the attempt, so the box shows what the model now
        // reports, and the error line appears if the model has an error.
        connect(login_, &QCheckBox::toggled, this, [this](bool on) { model_.setLaunchAtLogin(on); refresh(); });
        f->addRow(login_);
        loginError_ = redLine();
        f->addRow(loginError_);

        section(v, "Recording", f);
        autoRecord_ = new QCheckBox("Record Meet, Zoom and Teams calls automatically");
        connect(autoRecord_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutoRecord(on); });
        f->addRow(autoRecord_);
        captureMode_ = new QComboBox;
        // activated is raised when the user picks an entry, not when fill() selects one. The
        // choice is read from the item's data, the tag, since the visible text is a label.
        connect(captureMode_, &QComboBox::activated, this,
                [this] { model_.setAutoCaptureMode(s(captureMode_->currentData().toString())); });
        f->addRow("Automatic recordings capture", captureMode_);
        fps_ = new QComboBox;
        connect(fps_, &QComboBox::activated, this, [this] { model_.setVideoFPS(fps_->currentData().toInt()); });
        f->addRow("Video frame rate", fps_);

        section(v, "After the call", f);
        autoTranscribe_ = new QCheckBox("Transcribe automatically");
        connect(autoTranscribe_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutoTranscribe(on); refresh(); });
        f->addRow(autoTranscribe_);
        autoSummarise_ = new QCheckBox("Write notes automatically");
        connect(autoSummarise_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutoSummarise(on); });
        f->addRow(autoSummarise_);
        meetingLanguage_ = new QComboBox;
        connect(meetingLanguage_, &QComboBox::activated, this,
                [this] { model_.setTranscriptLanguage(s(meetingLanguage_->currentData().toString())); });
        f->addRow("Meeting language", meetingLanguage_);
        summaryLanguage_ = new QComboBox;
        connect(summaryLanguage_, &QComboBox::activated, this,
                [this] { model_.setSummaryLanguage(s(summaryLanguage_->currentData().toString())); });
        f->addRow("Write notes in", summaryLanguage_);

        // The form is kept in a member because refresh() shows and hides its rows; f is pointed at
        // it for the addRow calls below.
        section(v, "Notes and AI", notesForm_);
        f = notesForm_;
        notesMode_ = new Segments(GeneralSettings::notesModeChoices(), [this](std::string mode) {
            model_.setNotesMode(mode);
            // The model list comes later from another thread, so the refresh below shows the local
            // rows with the choices known so far, and the fetch refreshes again when its answer is
            // applied.
            if (mode == "local") fetchModels();
            refresh();
        });
        f->addRow("Notes", notesMode_);
        notesCaption_ = caption();
        f->addRow(notesCaption_);
        fillers_ = new QCheckBox("Leave out ums and uhs");
        fillers_->setToolTip(q(GeneralSettings::removeFillersHelp));
        connect(fillers_, &QCheckBox::toggled, this, [this](bool on) { model_.setRemoveFillers(on); });
        f->addRow(fillers_);
        transcriptionLocal_ = new QLabel("On this computer · free");
        f->addRow("Transcription", transcriptionLocal_);
        server_ = new QLineEdit(q(model_.localServer()));
        server_->setPlaceholderText(q(Settings::defaultLocalServer));
        connect(server_, &QLineEdit::textEdited, this, [this](const QString& t) {
            model_.setLocalServer(s(t));
            fetchModels();
            refresh();
        });
        f->addRow("Server", server_);
        auto* modelRow = new QWidget;
        auto* mr = new QHBoxLayout(modelRow);
        mr->setContentsMargins(0, 0, 0, 0);
        localModel_ = new QComboBox;
        connect(localModel_, &QComboBox::activated, this, [this] {
            model_.setLocalModel(s(localModel_->currentData().toString()));
            refresh();
        });
        auto* refreshButton = new QPushButton("Refresh");
        connect(refreshButton, &QPushButton::clicked, this, [this] { fetchModels(); });
        mr->addWidget(localModel_, 1);
        mr->addWidget(refreshButton);
        localModelRow_ = modelRow;
        f->addRow("Model", modelRow);
        transcription_ = new QComboBox;
        connect(transcription_, &QComboBox::activated, this, [this] {
            model_.setTranscriptionProvider(s(transcription_->currentData().toString()));
            refresh();
        });
        f->addRow("Transcription", transcription_);
        transcriptionCaption_ = caption();
        f->addRow(transcriptionCaption_);
        provider_ = new QComboBox;
        connect(provider_, &QComboBox::activated, this, [this] {
            model_.setAIProvider(s(provider_->currentData().toString()));
            refresh();
        });
        f->addRow("Notes and translation by", provider_);
        notesModel_ = new QComboBox;
        connect(notesModel_, &QComboBox::activated, this, [this] {
            model_.setModel(AITask::notes, s(notesModel_->currentData().toString()));
            refresh();
        });
        f->addRow("Notes", notesModel_);
        translationModel_ = new QComboBox;
        connect(translationModel_, &QComboBox::activated, this, [this] {
            model_.setModel(AITask::translation, s(translationModel_->currentData().toString()));
            refresh();
        });
        f->addRow("Translation", translationModel_);
        notesFooter_ = caption();
        f->addRow(notesFooter_);

        account_ = section(v, "Account", accountForm_);
        account_->setObjectName("account");
        f = accountForm_;
        auto* pay = new QWidget;
        auto* pl = new QVBoxLayout(pay);
        pl->setContentsMargins(0, 0, 0, 0);
        // The tag is a boolean: true is the relay, false the user's own keys. refresh() uses both
        // button pointers without checking them, so payChoices() has to offer one choice of each
        // kind.
        for (const auto& c : GeneralSettings::payChoices()) {
            auto* r = new QRadioButton(q(c.label));
            (c.tag ? relayChoice_ : keysChoice_) = r;
            pl->addWidget(r);
            connect(r, &QRadioButton::clicked, this, [this, on = c.tag] { model_.setUseRelay(on); refresh(); });
        }
        f->addRow("Pay for usage with", pay);
        relayURL_ = new QLineEdit(q(model_.relayURL()));
        relayURL_->setPlaceholderText("https://...");
        connect(relayURL_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setRelayURL(s(t)); refresh(); });
        f->addRow("Server address", relayURL_);
        relayURLError_ = redLine();
        f->addRow(relayURLError_);
        invite_ = new QLineEdit;
        connect(invite_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.invite = s(t); });
        f->addRow("Invite code", invite_);
        connect_ = new QPushButton("Connect");
        connect(connect_, &QPushButton::clicked, this, [this] { connectRelay(); });
        f->addRow(connect_);
        connected_ = caption();
        connected_->setText("Connected");
        f->addRow(connected_);
        computer_ = new QLabel;
        f->addRow("This computer", computer_);
        used_ = new QLabel;
        f->addRow("Used this month", used_);
        disconnect_ = new QPushButton("Disconnect this computer");
        connect(disconnect_, &QPushButton::clicked, this, [this] { model_.disconnect(); refresh(); });
        f->addRow(disconnect_);
        accountError_ = redLine();
        f->addRow(accountError_);
        // Slot i stands for KeyField(i) here and in refresh(), so the enumerators 0 to 2 and the
        // array size must stay in step. The caption "key" is temporary: it makes addRow create a
        // label, which refresh() later finds and gives its real text.
        for (int i = 0; i < 3; ++i) {
            keys_[i] = new QLineEdit(q(model_.keyText(KeyField(i))));
            keys_[i]->setEchoMode(QLineEdit::Password);
            connect(keys_[i], &QLineEdit::textEdited, this, [this, i](const QString& t) {
                model_.setKeyText(KeyField(i), s(t));
                refresh();
            });
            f->addRow("key", keys_[i]);
            keyErrors_[i] = redLine();
            f->addRow(keyErrors_[i]);
        }
        accountFooter_ = caption();
        f->addRow(accountFooter_);

        section(v, "Calendar", f);
        allowCalendar_ = new QPushButton("Allow calendar access");
        connect(allowCalendar_, &QPushButton::clicked, this, [this] {
            // Stays disabled until the request has returned, so a second click cannot start
            // another one meanwhile.
            allowCalendar_->setEnabled(false);
            // The 0 has no meaning: runInBackground stores what the work returns and passes it to
            // the second callback, so the work must return some value.
            ui::runInBackground(this, [request = model_.services().requestCalendarAccess] { request(); return 0; },
                                [this](int) {
                                    allowCalendar_->setEnabled(true);
                                    // Set before refresh(), which reads it to decide whether the
                                    // hint shows.
                                    calendarRequested_ = true;
                                    refresh();
                                    // The hint shows at the form's end, most often below what
                                    // shows: scrolled to once the form has made room for it.
                                    if (calendarHint_->isVisibleTo(this))
                                        QTimer::singleShot(0, this, [this] {
                                            // A newly shown row gets its place at the next layout
                                            // pass. activate() runs that pass now, so that
                                            // ensureWidgetVisible measures the hint where it will
                                            // be and not where it was.
                                            if (auto* form = scroll_->widget()->layout()) form->activate();
                                            scroll_->ensureWidgetVisible(calendarHint_);
                                        });
                                });
        });
        f->addRow(allowCalendar_);
        // After a request that found nothing to read: what to do instead.
        calendarHint_ = caption();
        calendarHint_->setText(q(GeneralSettings::calendarHint()));
        f->addRow(calendarHint_);
        calendarConnected_ = new QLabel(QString("\u2714 ") + q(GeneralSettings::calendarConnected));
        calendarConnected_->setStyleSheet("color: #2e7d32;");
        f->addRow(calendarConnected_);
        calendarCaption_ = caption();
        calendarCaption_->setText(q(GeneralSettings::calendarCaption));
        f->addRow(calendarCaption_);
        v->addStretch(1);
        // A pop-up asks for no more width than a short entry needs: sized to its longest entry (a
        // model with its price), it pushed the form past the window's width.
        for (auto* combo : content->findChildren<QComboBox*>()) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(12);
        }
        // Access is also learnt without the user: the program asks at start, off its main thread,
        // and the answer may come after this pane has opened.
        auto* calendarWatch = new QTimer(this);
        // refresh() stores the state it drew in calendarShownAuthorised_, so a change of access
        // leads to one refresh and not to one every second.
        connect(calendarWatch, &QTimer::timeout, this, [this] {
            if (model_.calendarAuthorised() != calendarShownAuthorised_) refresh();
        });
        calendarWatch->start(1000);

        // These four pickers are filled once and refresh() leaves them alone; their choices come
        // from static functions and do not follow the other settings.
        fill(captureMode_, GeneralSettings::captureModeChoices(), model_.autoCaptureMode());
        fill(fps_, GeneralSettings::frameRateChoices(), model_.videoFPS());
        fill(meetingLanguage_, GeneralSettings::meetingLanguageChoices(), model_.transcriptLanguage());
        fill(summaryLanguage_, GeneralSettings::outputLanguageChoices(), model_.summaryLanguage());
        // The answer is delivered by a queued call, so even a quick one is applied after this
        // constructor has returned, when the widgets exist and the refresh below is done.
        if (model_.notesMode() == "local") fetchModels();
        refresh();
    }

    // Each time the tab is shown, the account's status is fetched again.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // The callable is copied out of the model here, on the main thread, so the worker has its
        // own copy and does not touch model_. An empty callable gives no status, and that absence
        // is handed to the model like any other answer.
        ui::runInBackground(this, [fetch = model_.services().fetchStatus] {
            return fetch ? fetch() : std::nullopt;
        }, [this](std::optional<RelayAccount::Status> status) {
            model_.setAccountStatus(std::move(status));
            refresh();
        });
    }

    // Brings the widgets in line with the model, whatever changed. It needs no knowledge of the
    // cause, so handlers and background answers end with it. It may run only once the constructor
    // has made the widgets.
    void refresh() {
        // Without the blocker, setChecked would raise toggled, whose handler writes the value back
        // and, for the login and transcription boxes, would enter refresh() again.
        auto set = [](QCheckBox* box, bool on) { QSignalBlocker b(box); box->setChecked(on); };
        set(login_, model_.launchAtLogin());
        showText(loginError_, model_.loginItemError());
        set(autoRecord_, model_.autoRecord());
        set(autoTranscribe_, model_.autoTranscribe());
        set(autoSummarise_, model_.autoSummarise());
        autoSummarise_->setEnabled(model_.autoSummariseEnabled());
        set(fillers_, model_.removeFillers());

        const auto mode = model_.notesMode();
        notesMode_->select(mode);
        notesCaption_->setText(q(model_.notesCaption()));
        const bool cloud = model_.showsCloudChoices(), local = model_.showsLocalServer();
        // setRowVisible takes the row's caption away along with its field. This label and the
        // transcription_ picker are both captioned "Transcription"; the first shows when `cloud`
        // is false and the second when it is true, so one of the two is on screen.
        notesForm_->setRowVisible(transcriptionLocal_, !cloud);
        notesForm_->setRowVisible(server_, local);
        notesForm_->setRowVisible(localModelRow_, local);
        // Refilled at each refresh, which is how a list that fetchModels() has put into the model
        // reaches the picker.
        fill(localModel_, model_.localModelChoices(), model_.localModel());
        for (QWidget* w : {static_cast<QWidget*>(transcription_), static_cast<QWidget*>(provider_),
                           static_cast<QWidget*>(notesModel_), static_cast<QWidget*>(translationModel_)})
            notesForm_->setRowVisible(w, cloud);
        fill(transcription_, GeneralSettings::transcriptionChoices(), model_.transcriptionProvider());
        const auto tc = model_.transcriptionCaption();
        notesForm_->setRowVisible(transcriptionCaption_, cloud && tc);
        if (tc) transcriptionCaption_->setText(q(*tc));
        fill(provider_, GeneralSettings::providerChoices(), model_.aiProvider());
        fill(notesModel_, model_.modelChoices(AITask::notes), model_.effectiveModel(AITask::notes));
        fill(translationModel_, model_.modelChoices(AITask::translation), model_.effectiveModel(AITask::translation));
        notesFooter_->setText(q(model_.notesFooter()));

        account_->setVisible(model_.showsAccount());
        const auto state = model_.relayState();
        using RS = GeneralSettings::RelayState;
        { QSignalBlocker a(relayChoice_), b(keysChoice_);
          // Both relay states, connected or not, check the relay button. On a change to ownKeys
          // the first call has no effect, since the checked button of an exclusive group cannot be
          // unchecked; the second checks the keys button, which clears the relay one. As one call
          // changes both buttons, both are blocked.
          relayChoice_->setChecked(state != RS::ownKeys);
          keysChoice_->setChecked(state == RS::ownKeys); }
        // The account rows follow three states: notConnected offers the invite code and Connect,
        // connected shows the status and Disconnect, and ownKeys shows the key fields. Hidden
        // fields keep what was typed into them.
        const bool notConnected = state == RS::notConnected, connected = state == RS::connected;
        accountForm_->setRowVisible(relayURL_, notConnected && model_.showsServerAddress());
        const auto urlError = model_.relayURLError();
        accountForm_->setRowVisible(relayURLError_, notConnected && model_.showsServerAddress() && urlError);
        if (urlError) relayURLError_->setText(q(*urlError));
        invite_->setPlaceholderText(q(model_.invitePrompt()));
        accountForm_->setRowVisible(invite_, notConnected);
        accountForm_->setRowVisible(connect_, notConnected);
        const auto& status = model_.accountStatus();
        // While connected, either the plain "Connected" line shows or, once a status is known, the
        // computer's name and the usage, but not both.
        accountForm_->setRowVisible(connected_, connected && !status);
        accountForm_->setRowVisible(computer_, connected && status);
        accountForm_->setRowVisible(used_, connected && status);
        if (status) {
            computer_->setText(q(status->name.value_or("")));
            used_->setText(q(GeneralSettings::usedThisMonth(*status)));
        }
        accountForm_->setRowVisible(disconnect_, connected);
        accountForm_->setRowVisible(accountError_, state != RS::ownKeys && model_.accountError());
        if (model_.accountError()) accountError_->setText(q(*model_.accountError()));
        const auto fields = model_.keyFields();
        // Looks for each slot among the fields the model asks for now. If these are KeyField(0)
        // and KeyField(2), slot 1 finds nothing, `shown` stays null, and both its row and its
        // error row are hidden. `shown` points into `fields`, which therefore has to outlive the
        // loop body.
        for (int i = 0; i < 3; ++i) {
            const Choice<KeyField>* shown = nullptr;
            for (const auto& f : fields)
                if (f.tag == KeyField(i)) shown = &f;
            const bool visible = state == RS::ownKeys && shown;
            accountForm_->setRowVisible(keys_[i], visible);
            if (shown) {
                // The caption comes from the model at each refresh. labelForField returns a plain
                // QWidget pointer, hence the cast before its text can be set.
                if (auto* label = qobject_cast<QLabel*>(accountForm_->labelForField(keys_[i]))) label->setText(q(shown->label));
            }
            const auto error = model_.keyError(KeyField(i));
            accountForm_->setRowVisible(keyErrors_[i], visible && error);
            if (error) keyErrors_[i]->setText(q(*error));
        }
        accountFooter_->setText(q(model_.accountFooter()));

        const bool authorised = model_.calendarAuthorised();
        calendarShownAuthorised_ = authorised;
        // Plain setVisible is enough for the calendar rows: they were added without captions, so
        // hiding the widget leaves nothing behind.
        allowCalendar_->setVisible(!authorised);
        calendarConnected_->setVisible(authorised);
        calendarCaption_->setVisible(authorised);
        calendarHint_->setVisible(!authorised && calendarRequested_);
    }

    GeneralSettings& model() { return model_; }

private:
    // Returns at once; the picker keeps its entries until the answer arrives. A service without
    // the callable yields no list, and that is passed to the model too.
    void fetchModels() {
        ui::runInBackground(this, [fetch = model_.services().fetchLocalModels] {
            return fetch ? fetch() : std::nullopt;
        }, [this](std::optional<std::vector<std::string>> models) {
            model_.setLocalModels(std::move(models));
            refresh();
        });
    }

    void connectRelay() {
        connect_->setEnabled(false);
        // The services and the invite code are copied while still on the main thread, so the
        // worker does not read the model and typing during the request does not change the code
        // being sent.
        ui::runInBackground(this, [services = model_.services(), code = model_.connectCode()] {
            std::pair<std::optional<std::string>, std::optional<RelayAccount::Status>> outcome;
            // An exception that left a thread's function would end the program, so the error
            // travels back as text in the pair's first part. The invite is registered before the
            // status is asked for: if registering throws, no status is fetched and the second part
            // stays empty.
            try {
                services.registerInvite(code);
                outcome.second = services.fetchStatus ? services.fetchStatus() : std::nullopt;
            } catch (const std::exception& e) {
                outcome.first = e.what();
            }
            return outcome;
        }, [this](auto outcome) {
            model_.applyConnect(std::move(outcome.first), std::move(outcome.second));
            // Enabled again after success and failure alike; whether the button still shows is up
            // to refresh().
            connect_->setEnabled(true);
            refresh();
        });
    }

    GeneralSettings model_;
    // The widgets belong to their Qt parents and go with the tab; these members only point to them
    // and must not be deleted here. Most have no initial value, so nothing may use them before the
    // constructor has set them.
    QLineEdit* name_;
    QCheckBox *login_, *autoRecord_, *autoTranscribe_, *autoSummarise_, *fillers_;
    QLabel *loginError_, *notesCaption_, *transcriptionLocal_, *transcriptionCaption_, *notesFooter_;
    QComboBox *captureMode_, *fps_, *meetingLanguage_, *summaryLanguage_, *localModel_, *transcription_, *provider_,
        *notesModel_, *translationModel_;
    QFormLayout *notesForm_, *accountForm_;
    Segments* notesMode_;
    QLineEdit *server_, *relayURL_, *invite_;
    QWidget* localModelRow_;
    QGroupBox* account_;
    QRadioButton *keysChoice_ = nullptr, *relayChoice_ = nullptr;
    QLabel *relayURLError_, *connected_, *computer_, *used_, *accountError_, *accountFooter_;
    QPushButton *connect_, *disconnect_, *allowCalendar_;
    QLineEdit* keys_[3];
    QLabel* keyErrors_[3];
    QLabel *calendarConnected_, *calendarCaption_, *calendarHint_;
    QScrollArea* scroll_;
    // Lasts as long as this tab: it starts false in each new window, so the hint waits for a
    // request made there.
    bool calendarRequested_ = false;
    bool calendarShownAuthorised_ = false;  // what the calendar rows show
};

// Shows state that can change without the user, so the model is read again every second as well as
// after a click. Widgets are changed in place where possible, to leave the focus alone.
class AudioTab : public QWidget {
public:
    explicit AudioTab(std::shared_ptr<VoiceServices> voice) : model_(std::move(voice)) {
        auto* v = new QVBoxLayout(this);
        QFormLayout* f = nullptr;
        section(v, "Noise cancellation", f);
        auto* modes = new QWidget;
        auto* ml = new QVBoxLayout(modes);
        ml->setContentsMargins(0, 0, 0, 0);
        for (const auto& row : AudioSettings::micModeRows()) {
            auto* r = new QRadioButton(q(row.title));
            auto* c = caption();
            c->setText(q(row.caption));
            c->setContentsMargins(22, 0, 0, 4);
            ml->addWidget(r);
            ml->addWidget(c);
            modeButtons_.push_back({r, row.tag});
            connect(r, &QRadioButton::clicked, this, [this, tag = row.tag] { model_.setMicMode(tag); refresh(); });
        }
        f->addRow("Microphone", modes);
        autoSwitch_ = new QCheckBox("Switch calls to Ostrel Microphone automatically");
        connect(autoSwitch_, &QCheckBox::toggled, this, [this](bool on) { model_.setAutoSwitchMic(on); });
        f->addRow(autoSwitch_);
        quality_ = new QComboBox;
        fill(quality_, AudioSettings::qualityChoices(), model_.highQuality());
        // The position decides, not the item's data: entry 1 is written as true and any other as
        // false, so the order of qualityChoices() matters here.
        connect(quality_, &QComboBox::activated, this, [this](int index) { model_.setHighQuality(index == 1); });
        f->addRow("Voice isolation", quality_);
        auto* footer = caption();
        footer->setText(q(AudioSettings::footer));
        f->addRow(footer);

        section(v, "Audio driver", f);
        status_ = new QLabel;
        f->addRow("Status", status_);
        auto* buttons = new QWidget;
        buttonRow_ = new QHBoxLayout(buttons);
        buttonRow_->setContentsMargins(0, 0, 0, 0);
        f->addRow(buttons);
        message_ = redLine();
        f->addRow(message_);
        v->addStretch(1);
        // The noise controller publishes its state every second.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { refresh(); });
        timer->start(1000);
        refresh();
    }

    void refresh() {
        const auto mode = model_.micMode();
        for (auto& [button, tag] : modeButtons_) {
            QSignalBlocker b(button);
            button->setChecked(tag == mode);
        }
        { QSignalBlocker b(autoSwitch_); autoSwitch_->setChecked(model_.autoSwitchMic()); }
        autoSwitch_->setEnabled(model_.cleaningOptionsEnabled());
        quality_->setEnabled(model_.cleaningOptionsEnabled());
        const auto status = model_.status();
        status_->setText((status.tone == AudioSettings::Tone::green ? QString("\u2714 ") : QString()) + q(status.text));
        status_->setStyleSheet(status.tone == AudioSettings::Tone::green ? "color: #2e7d32;" : "color: palette(placeholder-text);");

        refreshButtons();
        showText(message_, model_.message());
    }

    AudioSettings& model() { return model_; }

private:
    // The row is rebuilt only when what it offers changes: the once-a-second refresh would
    // otherwise replace a button under the user's click or keyboard focus.
    void refreshButtons() {
        const auto buttons = model_.buttons();
        std::vector<std::pair<std::string, AudioSettings::Command>> offered;
        for (const auto& b : buttons) offered.emplace_back(b.title, b.command);
        // offered_ has no value before the first call, so the row is built then even if there are
        // no buttons to offer. The working flag is compared too, because the progress bar depends
        // on it while titles and commands may stay the same.
        if (offered_ && offered == *offered_ && model_.working() == shownWorking_) return;
        offered_ = std::move(offered);
        shownWorking_ = model_.working();
        while (auto* item = buttonRow_->takeAt(0)) {
            // Out of the window now, deleted later: the row is rebuilt from a button's own click.
            if (auto* widget = item->widget()) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            // takeAt hands the layout item to the caller, who must delete it. The item is separate
            // from the button it holds; for the stretch at the end there is no widget, and this is
            // all there is to remove.
            delete item;
        }
        for (const auto& b : buttons) {
            auto* button = new QPushButton(q(b.title));
            button->setEnabled(model_.buttonsEnabled());
            connect(button, &QPushButton::clicked, this, [this, command = b.command] {
                // The model is given a function through which it can put off the slow part. Then
                // the click goes: run() passes on `rest`, the refresh below shows the working
                // state, the event loop paints it, and 50 ms later `rest` runs on the main thread,
                // followed by a refresh with the outcome. If the tab is gone by then, the timer
                // does not fire.
                model_.run(command, [this](std::function<void()> rest) {
                    // Draw the progress first, then run the command.
                    QTimer::singleShot(50, this, [this, rest = std::move(rest)] { rest(); refresh(); });
                });
                refresh();
            });
            buttonRow_->addWidget(button);
        }
        if (model_.working()) {
            auto* progress = new QProgressBar;
            // A range from 0 to 0 makes Qt draw a moving busy bar, as the length of the command is
            // not known.
            progress->setRange(0, 0);
            progress->setMaximumWidth(80);
            buttonRow_->addWidget(progress);
        }
        buttonRow_->addStretch(1);
    }

    AudioSettings model_;
    std::optional<std::vector<std::pair<std::string, AudioSettings::Command>>> offered_;
    bool shownWorking_ = false;
    std::vector<std::pair<QRadioButton*, std::string>> modeButtons_;
    QCheckBox* autoSwitch_;
    QComboBox* quality_;
    QLabel *status_, *message_;
    QHBoxLayout* buttonRow_;
};

// A list of integrations beside a stack of two pages: an empty page, and an editor for the
// selected entry. The tab refreshes after its own changes and also when the store reports one, so
// it must cope with a refresh in the middle of an edit.
class IntegrationsTab : public QWidget {
public:
    explicit IntegrationsTab(IntegrationStore& store) : store_(store), model_(store) {
        auto* h = new QHBoxLayout(this);
        h->setSpacing(0);
        h->setContentsMargins(0, 0, 0, 0);
        auto* sidebar = new QWidget;
        sidebar->setFixedWidth(180);
        auto* sv = new QVBoxLayout(sidebar);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(0);
        list_ = new QListWidget;
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Rebuilding the list also changes its current row. Without this check, clearing it
            // would report row -1, drop the model's selection and start another refresh inside the
            // first.
            if (updating_) return;
            auto rows = model_.rows();
            // The row number has a meaning only in the model's present list, so that is fetched
            // first. Row -1, or one past the end, clears the selection.
            model_.select(row >= 0 && row < int(rows.size()) ? std::optional(rows[row].id) : std::nullopt);
            refresh();
        });
        sv->addWidget(list_);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(8, 8, 8, 8);
        auto* add = new QToolButton;
        add->setText("+");
        add->setAutoRaise(true);
        connect(add, &QToolButton::clicked, this, [this] { model_.add(); refresh(); });
        remove_ = new QToolButton;
        remove_->setText("\u2212");
        remove_->setAutoRaise(true);
        connect(remove_, &QToolButton::clicked, this, [this] { model_.remove(); refresh(); });
        buttons->addWidget(add);
        buttons->addWidget(remove_);
        buttons->addStretch(1);
        sv->addLayout(buttons);
        h->addWidget(sidebar);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::VLine);
        h->addWidget(line);

        pane_ = new QStackedWidget;
        auto* empty = new QWidget;
        auto* ev = new QVBoxLayout(empty);
        ev->addStretch(1);
        auto* symbol = new QLabel("\u21C4");
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setStyleSheet("font-size: 32px; color: palette(placeholder-text);");
        auto* title = new QLabel(q(IntegrationsSettings::emptyTitle));
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet("font-size: 16px; font-weight: 600;");
        auto* description = caption();
        description->setText(q(IntegrationsSettings::emptyDescription));
        description->setAlignment(Qt::AlignCenter);
        for (auto* w : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(title), static_cast<QWidget*>(description)})
            ev->addWidget(w);
        ev->addStretch(1);
        pane_->addWidget(empty);

        auto* editor = new QWidget;
        auto* v = new QVBoxLayout(editor);
        auto* top = new QFormLayout;
        name_ = new QLineEdit;
        name_->setPlaceholderText("Team CRM");
        // The sidebar repeats the name, so it is rebuilt at each keystroke; the editor's fields
        // are left out of it.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setName(s(t)); refreshList(); });
        top->addRow("Name", name_);
        url_ = new QLineEdit;
        url_->setPlaceholderText("https://...");
        connect(url_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setURL(s(t)); });
        top->addRow("Webhook URL", url_);
        enabled_ = new QCheckBox("Enabled");
        connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { model_.setEnabled(on); refreshList(); });
        top->addRow(enabled_);
        v->addLayout(top);
        QFormLayout* f = nullptr;
        section(v, "Send when", f);
        // Each box is stored with its event, so refresh() can set its check from the selected
        // entry's set of events.
        for (auto event : {WebhookEvent(WebhookEvent::transcribed), WebhookEvent(WebhookEvent::notesReady)}) {
            auto* box = new QCheckBox(q(IntegrationsSettings::eventLabel(event)));
            connect(box, &QCheckBox::toggled, this, [this, event](bool on) { model_.setEvent(event, on); });
            events_.push_back({box, event});
            f->addRow(box);
        }
        transcript_ = new QCheckBox("Include the full transcript");
        connect(transcript_, &QCheckBox::toggled, this, [this](bool on) { model_.setIncludeTranscript(on); });
        f->addRow(transcript_);
        // The secret's section lays its lines out one under another at their full heights: in a
        // form, the explanation kept the height it had beside the error line once that went.
        auto* secretBox = new QGroupBox("Signing secret");
        auto* sv2 = new QVBoxLayout(secretBox);
        v->addWidget(secretBox);
        auto* row = new QHBoxLayout;
        secret_ = new SecretField;
        secret_->setPlaceholder(q(IntegrationsSettings::noSecretPlaceholder));
        reveal_ = new QPushButton;
        connect(reveal_, &QPushButton::clicked, this, [this] { model_.toggleReveal(); refresh(); });
        auto* copy = new QPushButton("Copy");
        connect(copy, &QPushButton::clicked, this, [this] {
            // Taken from the model, because the field may show bullets or a shortened text.
            if (auto* clipboard = QApplication::clipboard()) clipboard->setText(q(model_.secretForCopy()));
        });
        row->addWidget(secret_, 1);
        row->addWidget(reveal_);
        row->addWidget(copy);
        sv2->addLayout(row);
        auto* generate = new QPushButton("Generate a new secret");
        connect(generate, &QPushButton::clicked, this, [this] { model_.generateSecret(); refresh(); });
        sv2->addWidget(generate, 0, Qt::AlignLeft);
        secretError_ = redLine();
        sv2->addWidget(secretError_);
        auto* footer = caption();
        footer->setText(q(IntegrationsSettings::secretFooter));
        sv2->addWidget(footer);
        v->addStretch(1);
        pane_->addWidget(editor);
        h->addWidget(pane_, 1);
        // The store has no way to stop observing: the guard keeps a closed window out of it.
        store_.observe([guard = QPointer<IntegrationsTab>(this)] { if (guard) guard->refresh(); });
        refresh();
    }

    // Rebuilds the whole list and finds the selected entry again by its id, so the selection
    // survives when entries are added, removed or moved. The updating_ flag must stay set from
    // before clear() until the last setCurrentRow.
    void refreshList() {
        updating_ = true;
        const auto rows = model_.rows();
        list_->clear();
        for (const auto& r : rows) {
            list_->addItem((r.enabled ? QString("\u2714 ") : QString("\u25CB ")) + q(r.name));
            // The entry was just appended, so its row is count() - 1. With nothing selected in the
            // model, no row is made current.
            if (model_.selection() == r.id) list_->setCurrentRow(list_->count() - 1);
        }
        updating_ = false;
    }

    void refresh() {
        refreshList();
        remove_->setEnabled(model_.removeEnabled());
        const auto* selected = model_.selected();
        // Page 0 is the empty page and page 1 the editor, in the order the constructor added them.
        // Without a selection the editor's fields keep old values, unseen, and the return keeps
        // the code below from reading through a null pointer.
        pane_->setCurrentIndex(selected ? 1 : 0);
        if (!selected) return;
        auto setLine = [](QLineEdit* e, const std::string& t) {
            // setText moves the cursor to the end. While the user types in the middle of a name,
            // the model already holds the same text, so the field is left alone and the cursor
            // stays where it is.
            if (e->text() != q(t)) { QSignalBlocker b(e); e->setText(q(t)); }
        };
        setLine(name_, selected->name);
        setLine(url_, selected->url);
        { QSignalBlocker b(enabled_); enabled_->setChecked(selected->enabled); }
        for (auto& [box, event] : events_) { QSignalBlocker b(box); box->setChecked(selected->events.contains(event)); }
        { QSignalBlocker b(transcript_); transcript_->setChecked(selected->includeTranscript); }
        secret_->setSecret(q(model_.secretText()));
        reveal_->setText(q(model_.revealTitle()));
        showText(secretError_, model_.secretError());
    }

    IntegrationsSettings& model() { return model_; }

private:
    // Held by reference: the store must live at least as long as this tab.
    IntegrationStore& store_;
    IntegrationsSettings model_;
    bool updating_ = false;
    QListWidget* list_;
    QToolButton* remove_;
    QStackedWidget* pane_;
    QLineEdit *name_, *url_;
    QCheckBox *enabled_, *transcript_;
    std::vector<std::pair<QCheckBox*, WebhookEvent>> events_;
    SecretField* secret_;
    QLabel* secretError_;
    QPushButton* reveal_;
};

// A wheel turned over a pop-up that has no focus scrolls the form instead of changing the value
// the pointer happens to rest on; a pop-up takes the wheel once clicked or tabbed into.
class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning false lets the event go on to the pop-up, and true stops it there. Everything but
    // a wheel turned over a widget without focus is let through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Wheel || !widget || widget->hasFocus()) return false;
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                // The search goes upwards from the pop-up, so the nearest enclosing scroll area
                // gets the event, handed directly to its vertical scroll bar.
                QApplication::sendEvent(area->verticalScrollBar(), event);
                return true;
            }
        // Reached when no scroll area encloses the pop-up, as for the voice isolation picker in
        // the audio tab. Ignoring the event lets Qt offer it to the parent widget, while the
        // pop-up still does not see it.
        event->ignore();
        return true;
    }
};

}  // namespace

// Expects the window made by createSettingsWindow: the general tab at index 0, and the section's
// box found by the object name "account". For a widget that is no tab widget, or when the parts
// are not found, it returns quietly.
void showKeyFields(QWidget* settingsWindow) {
    auto* tabs = qobject_cast<QTabWidget*>(settingsWindow);
    if (!tabs) return;
    tabs->setCurrentIndex(0);
    auto* scroll = tabs->widget(0)->findChild<QScrollArea*>();
    auto* account = tabs->widget(0)->findChild<QGroupBox*>("account");
    if (!scroll || !account) return;
    // Once the window is laid out: the section's top at the top of the view.
    auto scrollTo = [scroll = QPointer<QScrollArea>(scroll), account = QPointer<QGroupBox>(account)] {
        if (!scroll || !account) return;
        // Sizes the form to its contents first, so that the section's position and the scroll
        // range reflect the rows now showing.
        scroll->widget()->adjustSize();
        // The section's top in the form's coordinates is the scroll value that brings it to the
        // top: at y = 420 the bar is set to 420. The bar limits the value to its maximum, so a
        // section near the end may stop lower in the view.
        scroll->verticalScrollBar()->setValue(account->mapTo(scroll->widget(), QPoint(0, 0)).y());
    };
    // Run now for a window already laid out, and again from the event loop for one that is just
    // being shown. The guards cover the window closing in between.
    scrollTo();
    QTimer::singleShot(0, scroll, scrollTo);
}

// The window deletes itself when closed, so a caller that keeps the pointer has to notice that,
// for instance with a QPointer. The Qt::Window flag makes it a separate window even with a parent,
// which would otherwise embed it.
QWidget* createSettingsWindow(SettingsWindowServices services, QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setWindowFlag(Qt::Window);
    tabs->setAttribute(Qt::WA_DeleteOnClose);
    tabs->setWindowTitle("Ostrel Settings");
    tabs->setObjectName("settings");
    // The general tab must stay first, since showKeyFields looks for it at index 0. Moving
    // services.general leaves the other members of services intact for the lines below.
    tabs->addTab(new GeneralTab(std::move(services.general)), "General");
    tabs->addTab(new AudioTab(services.voice), "Audio");
    // A null store means a window without this tab.
    if (services.integrations) tabs->addTab(new IntegrationsTab(*services.integrations), "Integrations");
    tabs->setMinimumSize(560, 560);
    auto* wheel = new WheelOnlyWithFocus(tabs);
    // Comes after the tabs are added, as it reaches just the pop-ups that exist by now; one
    // created later would need the same two calls.
    for (auto* combo : tabs->findChildren<QComboBox*>()) {
        // A combo box by default also takes focus from the wheel. It would then have focus by the
        // time the filter looks, and the filter would let the wheel change its value; StrongFocus
        // leaves clicking and tabbing.
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(wheel);
    }
    return tabs;
}

}  // namespace ostrel
