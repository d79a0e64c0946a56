/*
 * Shows the menu bar panel from a model that is made afresh from the inputs at every refresh. When
 * the model has other rows than before, build replaces the whole content; otherwise update writes
 * the changing values into the widgets already there. Clicks go to the controller, and the
 * microphone and automatic recording controls then refresh, so that they show what is stored and
 * not what was clicked. While a joined call is recorded, a one-second timer drives the same
 * refresh.
 */
#include "app/ui/shell/MenuBarView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel::ui {
namespace {

// Passes the length along, as a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// `text` as it shows in at most `lines` lines of `width` at `font`: the rest elided at the end of
// the last line.
QString limitedText(const QString& text, const QFont& font, int width, int lines) {
    // Before its first layout a label may have no width; the text is then left whole until a
    // resize brings one.
    if (width <= 0) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        // The text ran out before the allowed number of lines was reached.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last allowed line takes all the text that is left, not just its own part, so that
        // the elision knows something was cut. With two lines, the first is a normal wrapped line
        // and the second is everything after it, shortened to the width if it does not fit.
        if (i == lines - 1)
            shown << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        else
            shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join('\n');
}

// A label that can be held to a number of lines at its width, the rest elided; screen readers and
// the tip still get the whole text.
class LimitedLabel : public QLabel {
public:
    // Shown as written: these texts come from meetings, providers and servers, and one that
    // looked like markup (an HTML error page) must not be drawn as such.
    explicit LimitedLabel(const QString& text) : QLabel(text), full_(text) { setTextFormat(Qt::PlainText); }
    // Cuts are taken from the text given at construction. A label limited this way should not get
    // another text through setText, since the next resize would put the first one back.
    void limitTo(int lines) {
        lines_ = lines;
        setAccessibleName(full_);
        setToolTip(full_);
        if (lines == 1) {
            setWordWrap(false);
            // With its width ignored, a long single line cannot widen the layout; the label takes
            // the width it is given and elides to that.
            setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
        } else {
            setWordWrap(true);
        }
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // The base class goes first; then the text is cut again for the new width, so a wider
        // label gets words back.
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() {
        // Labels that never called limitTo keep whatever setText gave them; update relies on this
        // for the microphone description.
        if (lines_ <= 0) return;
        const QString shown = limitedText(full_, font(), contentsRect().width(), lines_);
        // Setting a text asks for a new layout, which may resize the label and lead here again.
        // Skipping an unchanged text ends that round.
        if (shown != text()) setText(shown);
    }

    QString full_;
    int lines_ = 0;
};

LimitedLabel* caption(const QString& text, const char* colour = nullptr) {
    auto* l = new LimitedLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    // Without a colour of its own a caption uses the palette's placeholder role and so follows
    // light and dark themes.
    if (colour)
        l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    else
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

LimitedLabel* strong(const QString& text) {
    auto* l = new LimitedLabel(text);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QPushButton* wide(const QString& text) {
    auto* b = new QPushButton(text);
    b->setMinimumHeight(30);
    // Takes all the width offered, so two of these in one row share it, but does not grow in
    // height.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// A label that reports a click: the last error and the last meeting.
class ClickableLabel : public LimitedLabel {
public:
    ClickableLabel(const QString& text, std::function<void()> onClick)
        : LimitedLabel(text), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release, for the left button only; an empty callback makes the label inert.
        if (e->button() == Qt::LeftButton && onClick_) onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

MenuBarView::MenuBarView(std::function<MenuBarInputs()> inputs, MenuBarController& controller, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), controller_(controller), outer_(new QVBoxLayout(this)) {
    outer_->setContentsMargins(0, 0, 0, 0);
    setFixedWidth(300);
    // Made before the first refresh, which already starts or stops it.
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &MenuBarView::refresh);
    refresh();
}

// The one way in for new state: the constructor, the timer and the toggles all come through here.
// The order matters: the old and new models are compared before the old one is overwritten, and
// build reads model_, so it runs after the assignment.
void MenuBarView::refresh() {
    auto next = makeMenuBarModel(inputs_());
    // A press and its release must land on one button: the widgets stay while the rows do.
    const bool rebuild = !content_ || !sameRows(model_, next);
    model_ = std::move(next);
    if (rebuild) build();
    // This class's own update, which fills in values, not QWidget's request for a repaint.
    update();
    // The elapsed time runs only while a joined call is recorded.
    bool ticking = model_.recording && !model_.recording->standby;
    // Starting a running QTimer begins its interval anew, so frequent refreshes would keep putting
    // the tick off; hence the check.
    if (ticking && !clock_->isActive()) clock_->start();
    if (!ticking) clock_->stop();
}

void MenuBarView::update() {
    // elapsed_ is null in standby and while nothing records, as build makes that label only for a
    // joined call.
    if (elapsed_ && model_.recording) elapsed_->setText(q(model_.recording->elapsed));
    {
        // The group reports its buttons' toggles itself: quiet it too, or this would choose again.
        QSignalBlocker quietGroup(micGroup_);
        for (std::size_t i = 0; i < micButtons_.size(); ++i)
            if (micButtons_[i]) {
                QSignalBlocker quiet(micButtons_[i]);
                // Sets every button, since the group is not exclusive and would not clear the
                // previous one. For micSegment 1, button 1 is checked and the others are
                // unchecked; a value matching no index clears them all.
                micButtons_[i]->setChecked(static_cast<int>(i) == model_.micSegment);
            }
    }
    if (micDescription_) micDescription_->setText(q(model_.micDescription));
    if (autoRecord_) {
        // Unblocked, this would run the toggled handler, which stores the setting and calls
        // refresh again from within refresh.
        QSignalBlocker quiet(autoRecord_);
        autoRecord_->setChecked(model_.autoRecord);
    }
}

void MenuBarView::build() {
    // These point into the content about to be discarded. Cleared first, they cannot dangle, and a
    // pointer still null after build tells update that its row is absent.
    elapsed_ = nullptr;
    micButtons_ = {};
    micGroup_ = nullptr;
    micDescription_ = nullptr;
    autoRecord_ = nullptr;
    if (content_) {
        // Out of the tree at once, deleted once the click that may have led here is over.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    outer_->addWidget(content_);
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(12);
    // An alias of model_, which later refreshes overwrite while these widgets stay. The handlers
    // below therefore copy what they need, such as an id, an index or a mode, and do not capture
    // `m`.
    const MenuBarModel& m = model_;

    // 1. Recording section.
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    if (m.recording) {
        const auto& r = *m.recording;
        auto* status = new QHBoxLayout;
        if (r.standby) {
            auto* mark = new QLabel(QStringLiteral("\u25CC"));
            mark->setStyleSheet("color: #ff9500;");
            status->addWidget(mark);
            // Wraps rather than running under the capture caption in the narrow window.
            auto* ready = new QLabel(tr("Ready: recording starts when you join"));
            ready->setWordWrap(true);
            // A stretch of 10 against the 1 of the spacer below gives the label ten elevenths of
            // the spare width, so it wraps later.
            status->addWidget(ready, 10);
        } else {
            auto* mark = new QLabel(QStringLiteral("\u25CF"));
            mark->setStyleSheet("color: #e0241b;");
            status->addWidget(mark);
            auto* elapsed = new QLabel(q(r.elapsed));
            elapsed->setObjectName("elapsed");
            QFont mono = elapsed->font();
            // Digits of equal width keep the time from shifting every second; the style hint picks
            // a similar font if the named family is not found.
            mono.setStyleHint(QFont::Monospace);
            mono.setFamily("monospace");
            elapsed->setFont(mono);
            status->addWidget(elapsed);
            elapsed_ = elapsed;
        }
        status->addStretch(1);
        status->addWidget(caption(q(r.capture)));
        section->addLayout(status);
        auto* title = strong(q(r.title));
        title->setObjectName("recordingTitle");
        // Two lines at most, so that a long title cannot push the buttons far down.
        title->limitTo(2);
        section->addWidget(title);
        if (r.attendees) {
            auto* attendees = caption(q(*r.attendees));
            attendees->setObjectName("attendees");
            attendees->limitTo(2);
            section->addWidget(attendees);
        }
        if (r.filmingBox) {
            auto* box = new QFrame;
            box->setObjectName("filmingBox");
            // The rule names the frame's object name, because a bare background would be inherited
            // by the labels and buttons inside it.
            box->setStyleSheet("#filmingBox { background: rgba(128,128,128,40); border-radius: 10px; }");
            auto* b = new QVBoxLayout(box);
            b->setContentsMargins(10, 10, 10, 10);
            b->setSpacing(6);
            // The box offers either a way to stop filming or the two ways to start it. `filming`
            // holds the text to show, and its absence means that no filming is under way.
            if (r.filming) {
                auto* filming = new QLabel(q(*r.filming));
                b->addWidget(filming);
                auto* stop = wide(tr("Stop filming (keep recording audio)"));
                connect(stop, &QPushButton::clicked, this, [this] { controller_.stopFilming(); });
                b->addWidget(stop);
            } else {
                b->addWidget(caption(tr("Also film this call")));
                auto* row = new QHBoxLayout;
                row->setSpacing(8);
                auto* window = wide(tr("Call window"));
                auto* screen = wide(tr("Whole screen"));
                connect(window, &QPushButton::clicked, this, [this] { controller_.film(CaptureMode::window); });
                connect(screen, &QPushButton::clicked, this, [this] { controller_.film(CaptureMode::screen); });
                row->addWidget(window);
                row->addWidget(screen);
                b->addLayout(row);
            }
            section->addWidget(box);
        }
        auto* stop = wide(tr("Stop recording"));
        stop->setObjectName("stopRecording");
        stop->setDefault(true);
        stop->setStyleSheet("QPushButton { color: #d70015; }");
        connect(stop, &QPushButton::clicked, this, [this] { controller_.stopRecording(); });
        section->addWidget(stop);
    } else {
        // A detected call gets a plain label with a telephone sign; otherwise the text is set as a
        // heading. One button per way to record follows in both cases.
        auto* headline = m.callDetected ? new QLabel(QStringLiteral("\u260E  ") + q(m.notRecordingText))
                                        : strong(q(m.notRecordingText));
        headline->setObjectName("callText");
        section->addWidget(headline);
        for (const auto& choice : captureChoices()) {
            auto* b = wide(q(choice.label));
            b->setStyleSheet("QPushButton { text-align: left; padding-left: 10px; }");
            // Copied, so that the handler does not depend on the loop's reference once build has
            // returned.
            auto mode = choice.mode;
            connect(b, &QPushButton::clicked, this, [this, mode] { controller_.record(mode); });
            section->addWidget(b);
        }
    }
    v->addLayout(section);
    v->addWidget(divider());

    // 3. Teleprompter row.
    auto* prompter = new QHBoxLayout;
    prompter->addWidget(new QLabel(tr("Teleprompter")));
    prompter->addStretch(1);
    if (m.prompterShown) {
        auto* hide = new QPushButton(tr("Hide"));
        connect(hide, &QPushButton::clicked, this, [this] { controller_.hidePrompter(); });
        prompter->addWidget(hide);
    } else {
        // A push button with a menu: screen readers can open it (an instant-popup tool button
        // offers them no action).
        auto* start = new QPushButton(tr("Start"));
        start->setObjectName("startScript");
        start->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // setMenu does not take ownership, so the menu is made a child of the button and is
        // deleted along with it.
        auto* menu = new QMenu(start);
        // The position in scriptTitles is what the controller receives, so the entries have to
        // keep the model's order.
        for (std::size_t i = 0; i < m.scriptTitles.size(); ++i)
            menu->addAction(QString::fromStdString(m.scriptTitles[i]), this, [this, i] { controller_.startScript(i); });
        // With no scripts the menu holds only "Manage scripts", and a separator would have nothing
        // to divide.
        if (!m.scriptTitles.empty()) menu->addSeparator();
        menu->addAction(tr("Manage scripts"), this, [this] { controller_.manageScripts(); });
        start->setMenu(menu);
        prompter->addWidget(start);
    }
    auto* edit = new QToolButton;
    edit->setText(QStringLiteral("\u270E"));
    edit->setAutoRaise(true);
    edit->setToolTip(tr("Write or import scripts"));
    edit->setAccessibleName(edit->toolTip());  // a screen reader says the words, not the glyph
    connect(edit, &QToolButton::clicked, this, [this] { controller_.manageScripts(); });
    prompter->addWidget(edit);
    v->addLayout(prompter);

    // 4. Microphone section.
    auto* mic = new QVBoxLayout;
    mic->setSpacing(6);
    auto* micHeader = new QHBoxLayout;
    micHeader->addWidget(strong(tr("Microphone")));
    micHeader->addStretch(1);
    if (m.cleaning) micHeader->addWidget(caption(tr("Cleaning"), "#28a745"));
    mic->addLayout(micHeader);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* group = new QButtonGroup(content_);
    group->setExclusive(false);  // a stored value that is none of the three chooses no segment
    micGroup_ = group;
    // One index serves as the button's id in the group, its slot in micButtons_ and the value
    // compared with micSegment, so all of them must follow the order of micChoices(), and
    // micButtons_ needs a slot for each choice.
    for (std::size_t i = 0; i < micChoices().size(); ++i) {
        auto* b = new QPushButton(q(micChoices()[i].segment));
        b->setCheckable(true);
        // Checked before the group's signal is connected below, so building the row does not count
        // as a choice.
        b->setChecked(static_cast<int>(i) == m.micSegment);
        b->setObjectName(QStringLiteral("mic-") + q(micChoices()[i].raw));
        group->addButton(b, static_cast<int>(i));
        segments->addWidget(b);
        micButtons_[i] = b;
    }
    // A click or a screen reader's toggle changed one button; the stored choice decides what shows.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool) {
        controller_.chooseMicMode(static_cast<std::size_t>(id));
        refresh();
    });
    mic->addLayout(segments);
    // Left without a line limit, as update replaces this text when the chosen mode changes.
    auto* description = caption(q(m.micDescription));
    description->setObjectName("micDescription");
    mic->addWidget(description);
    micDescription_ = description;
    v->addLayout(mic);
    v->addWidget(divider());

    // 6. Automatic recording.
    auto* autoRecord = new QCheckBox(tr("Record calls automatically"));
    autoRecord->setObjectName("autoRecord");
    // Set before connecting, so that showing the stored value does not store it again.
    autoRecord->setChecked(m.autoRecord);
    connect(autoRecord, &QCheckBox::toggled, this, [this](bool on) {
        controller_.setAutoRecord(on);
        // Reads the setting back, so the box shows what was actually stored, even if that differs
        // from the click.
        refresh();
    });
    v->addWidget(autoRecord);
    autoRecord_ = autoRecord;

    // 7. Last meeting.
    if (m.lastMeeting) {
        // Copied, so a click opens the meeting this row was built for.
        auto id = m.lastMeeting->id;
        auto* last = new QWidget;
        last->setObjectName("lastMeeting");
        auto* l = new QVBoxLayout(last);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        auto* text = new ClickableLabel(QString::fromStdString(m.lastMeeting->text), [this, id] {
            controller_.openLastMeeting(id);
        });
        text->setTextFormat(Qt::PlainText);
        text->setObjectName("lastMeetingText");
        // Held to one line; the full text stays available in the tip.
        text->limitTo(1);
        l->addWidget(text);
        l->addWidget(caption(QString::fromStdString(m.lastMeeting->status)));
        v->addWidget(last);
    }
    // 8. Set-up warning.
    if (m.setupWarning) {
        auto* warning = new ClickableLabel(QStringLiteral("\u26A0 ") + QString::fromStdString(*m.setupWarning),
                                           [this] { controller_.openSetUp(); });
        warning->setObjectName("setupWarning");
        // No line limit here or for the last error: both wrap and are shown in full.
        warning->setWordWrap(true);
        warning->setStyleSheet("color: #c46a00;");
        v->addWidget(warning);
    }
    // 9. Automation hint.
    if (m.automationHint) {
        auto* hint = new QVBoxLayout;
        hint->setSpacing(4);
        hint->addWidget(caption(QString::fromStdString(*m.automationHint)));
        auto* open = new QPushButton(tr("Open Automation settings"));
        connect(open, &QPushButton::clicked, this, [this] { controller_.openAutomationSettings(); });
        hint->addWidget(open, 0, Qt::AlignLeft);
        v->addLayout(hint);
    }
    // 10. Last error: a tap clears it.
    if (m.lastError) {
        auto* error = new ClickableLabel(QString::fromStdString(*m.lastError), [this] { controller_.tapLastError(); });
        error->setObjectName("lastError");
        error->setWordWrap(true);
        error->setStyleSheet("color: #d70015;");
        v->addWidget(error);
    }
    v->addWidget(divider());

    // 12. Bottom row.
    auto* bottom = new QHBoxLayout;
    auto* library = new QPushButton(tr("Open library"));
    library->setObjectName("openLibrary");
    connect(library, &QPushButton::clicked, this, [this] { controller_.openLibrary(); });
    bottom->addWidget(library);
    bottom->addStretch(1);
    // Makes one button of the bottom row. Its reference captures are used only during build; the
    // action itself is moved into the connection and lives as long as that.
    auto tool = [&](const QString& glyph, const QString& help, const char* name, std::function<void()> action) {
        auto* b = new QToolButton;
        b->setText(glyph);
        b->setAutoRaise(true);
        b->setToolTip(help);
        // A single character is taken for a symbol and gets the help text as its spoken name;
        // "Quit", with four, is already readable.
        if (glyph.size() == 1) b->setAccessibleName(help);  // the words, not the glyph
        b->setObjectName(name);
        connect(b, &QToolButton::clicked, this, std::move(action));
        bottom->addWidget(b);
    };
    tool(QStringLiteral("\u2713"), tr("Set up Ostrel"), "setUp", [this] { controller_.openSetUp(); });
    tool(QStringLiteral("\u2699"), tr("Settings"), "settings", [this] { controller_.openSettings(); });
    tool(tr("Quit"), tr("Quit Ostrel"), "quit", [this] { controller_.quit(); });
    v->addLayout(bottom);
    // Rows may have come or gone, so the height is fitted again; the width stays at the
    // constructor's 300.
    adjustSize();
}

}  // namespace ostrel::ui
