/*
 * Shows the set-up steps in a window whose state lives in a Welcome model: clicks act on the
 * model, and refresh() then copies its answers into the widgets. The constructor builds a row for
 * each entry of model_.steps() and a separate notes card, and has to create every widget before
 * its first refresh(). A timer rereads the model every 1.5 seconds, which is how changes made
 * outside the window appear. The calendar request runs on its own thread and reports back through
 * the main thread's event queue.
 */
#include "app/ui/welcome/WelcomeWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "app/core/preferences/GeneralSettings.h"

namespace ostrel {

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QLabel* secondary(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet("color: palette(placeholder-text); font-size: 11px;");
    return label;
}

// The widget pointers kept here do not own anything: the layouts give each widget a parent inside
// the window, which deletes its children.
class WelcomeWindow : public QWidget {
public:
    explicit WelcomeWindow(WelcomeWindowServices services)
        : services_(std::move(services)), model_(services_.welcome) {
        setWindowTitle("Set up Ostrel");
        setObjectName("welcome");
        // With the width fixed, adjustSize() in refresh() can change only the height.
        setFixedWidth(520);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(24, 24, 24, 24);
        v->setSpacing(18);

        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        auto* icon = new QLabel("\u223f");
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(52, 52);
        icon->setStyleSheet("background: black; color: white; border-radius: 12px; font-size: 28px; font-weight: 600;");
        header->addWidget(icon);
        auto* titles = new QVBoxLayout;
        auto* title = new QLabel("Set up Ostrel");
        title->setStyleSheet("font-size: 20px; font-weight: 600;");
        titles->addWidget(title);
        titles->addWidget(secondary("A few quick steps. Ostrel then runs from its tray icon."));
        header->addLayout(titles, 1);
        v->addLayout(header);

        auto* stepsBox = new QVBoxLayout;
        stepsBox->setSpacing(10);
        for (const auto& step : model_.steps()) {
            Row row;
            row.frame = card();
            auto* h = new QHBoxLayout(row.frame);
            h->setContentsMargins(10, 10, 10, 10);
            h->setSpacing(12);
            row.symbol = new QLabel;
            h->addWidget(row.symbol, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            auto* name = new QLabel(q(step.title));
            name->setStyleSheet("font-weight: 600;");
            texts->addWidget(name);
            row.help = secondary();
            texts->addWidget(row.help);
            row.hint = secondary();
            row.hint->setWordWrap(true);
            // refresh() asks for the hint's height at this same 340; change both together, or the
            // text is cut off or leaves a gap.
            row.hint->setFixedWidth(340);
            row.hint->setVisible(false);
            texts->addWidget(row.hint);
            h->addLayout(texts, 1);
            row.allow = new QPushButton("Allow");
            // The buttons all read "Allow", so the accessible name tells the rows apart, for
            // screen readers and for the tests.
            row.allow->setAccessibleName(q("Allow " + step.title));
            // The step is captured by value because the loop's reference is gone by the time of a
            // click.
            connect(row.allow, &QPushButton::clicked, this, [this, s = step.step] { allow(s); });
            h->addWidget(row.allow);
            rows_.push_back({step.step, row});
            stepsBox->addWidget(row.frame);
        }
        // The notes step.
        auto* notes = card();
        auto* nh = new QHBoxLayout(notes);
        nh->setContentsMargins(10, 10, 10, 10);
        nh->setSpacing(12);
        notesSymbol_ = new QLabel;
        nh->addWidget(notesSymbol_, 0, Qt::AlignTop);
        auto* nv = new QVBoxLayout;
        nv->setSpacing(6);
        auto* notesTitle = new QLabel("Notes");
        notesTitle->setStyleSheet("font-weight: 600;");
        nv->addWidget(notesTitle);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        for (const auto& c : GeneralSettings::notesModeChoices()) {
            auto* b = new QPushButton(q(c.label));
            b->setCheckable(true);
            // A click on a checkable button flips it, so clicking the current mode would uncheck
            // it. refresh() sets every button from the model again, which keeps exactly the
            // current mode's button checked.
            connect(b, &QPushButton::clicked, this, [this, tag = c.tag] { model_.setNotesMode(tag); refresh(); });
            modeButtons_.push_back({b, c.tag});
            segments->addWidget(b);
        }
        nv->addLayout(segments);
        notesDescription_ = secondary();
        // The same 410 is used in refresh() to work out this label's height.
        notesDescription_->setFixedWidth(410);
        nv->addWidget(notesDescription_);
        notesButton_ = new QPushButton;
        // Cloud notes want a key: the settings open where the keys are typed.
        connect(notesButton_, &QPushButton::clicked, this, [this] {
            if (model_.notesMode() == "cloud") services_.openKeySettings();
            else services_.openSettings();
        });
        nv->addWidget(notesButton_, 0, Qt::AlignLeft);
        nh->addLayout(nv, 1);
        nh->addStretch(0);  // the room its fixed-width lines leave goes to the right, not around them
        stepsBox->addWidget(notes);
        v->addLayout(stepsBox);

        login_ = new QCheckBox("Open Ostrel when I log in");
        // toggled also fires when code changes the box, so refresh() blocks the signal while it
        // sets the state; otherwise a refresh would write the setting back to the model and call
        // itself.
        connect(login_, &QCheckBox::toggled, this, [this](bool on) { model_.setLoginItem(on); refresh(); });
        v->addWidget(login_);
        error_ = new QLabel;
        error_->setWordWrap(true);
        error_->setStyleSheet("color: #c62828; font-size: 11px;");
        v->addWidget(error_);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        auto* done = new QPushButton("Done");
        done->setDefault(true);
        done->setAutoDefault(true);
        // finish() is called only here: closing the window by its title bar does not go through
        // it.
        connect(done, &QPushButton::clicked, this, [this] {
            model_.finish();
            close();
        });
        bottom->addWidget(done);
        v->addLayout(bottom);

        // Belongs to the window and so stops with it. It runs from construction on, also while the
        // window is hidden.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { model_.refresh(); refresh(); });
        timer->start(1500);
        refresh();
    }

    // Registration is asked for on showing, not in the constructor, so a window that is created
    // but never shown does not request it. The refresh afterwards lets the checkbox show the
    // result.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        model_.registerLoginItemOnFirstAppearance();
        refresh();
        // Brought forward over other windows, centred, with the keyboard.
        QTimer::singleShot(0, this, [this] {
            if (auto* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
            raise();
            activateWindow();
        });
    }

    // Brings all widgets in line with the model and can be called at any time after construction.
    // It does not call model_.refresh() itself, so callers that need newly read state do that
    // first.
    void refresh() {
        for (auto& [step, row] : rows_) {
            // Rows are matched by step and not by position; a row whose step is not in the list
            // keeps its last look.
            for (const auto& s : model_.steps()) {
                if (s.step != step) continue;
                setSymbol(row.symbol, s.done);
                row.help->setText(q(s.help));
                row.allow->setVisible(s.showsAllow);
                // A calendar request that found nothing says what to do instead.
                const bool hinted = step == Welcome::Step::calendar && calendarRefused_ && !s.done;
                row.hint->setText(hinted ? q(Welcome::allowHint(step)) : QString());
                // isVisibleTo() tells whether the hint would show if the window did. isVisible()
                // is false for everything in a hidden window, so a hint due there would count as
                // changed at every tick. The text is set beforehand because the height depends on
                // it.
                if (hinted != row.hint->isVisibleTo(this)) {
                    // One text line is added to spare: a wrapped height of 42 and a font height of
                    // 14 give 56.
                    row.hint->setFixedHeight(hinted ? row.hint->heightForWidth(340) + row.hint->fontMetrics().height() : 0);
                    row.hint->setVisible(hinted);
                    // Sized to its content, growing by the hint's lines and shrinking back when it
                    // goes: once the layouts have taken the change in (their pass alone would
                    // only ever grow the window).
                    QTimer::singleShot(0, this, [this] { adjustSize(); });
                }
            }
        }
        setSymbol(notesSymbol_, model_.stepDone(Welcome::Step::notes));
        const auto mode = model_.notesMode();
        for (auto& [b, tag] : modeButtons_) b->setChecked(tag == mode);
        notesDescription_->setText(q(model_.notesDescription()));
        // Nested layouts do not ask a wrapped label for its height: give it the height it needs.
        notesDescription_->setFixedHeight(notesDescription_->heightForWidth(410));
        const auto button = model_.notesButton();
        notesButton_->setVisible(button.has_value());
        if (button) notesButton_->setText(q(*button));
        { QSignalBlocker b(login_); login_->setChecked(model_.loginItem()); }
        // One label serves both sources: a login item error shows only while the model has no
        // error of its own.
        const auto& error = model_.error() ? model_.error() : model_.loginItemError();
        error_->setVisible(error.has_value());
        if (error) error_->setText(q(*error));
    }

    Welcome& model() { return model_; }

private:
    struct Row {
        QFrame* frame;
        QLabel *symbol, *help, *hint;
        QPushButton* allow;
    };

    static QFrame* card() {
        auto* frame = new QFrame;
        frame->setObjectName("step");
        // QLabel derives from QFrame, so a bare QFrame selector would also give every label in the
        // card this background. The object name limits the style to the card.
        frame->setStyleSheet("QFrame#step { background: rgba(128, 128, 128, 0.10); border-radius: 10px; }");
        return frame;
    }

    static void setSymbol(QLabel* label, bool done) {
        label->setText(done ? "\u2714" : "\u25cb");
        label->setStyleSheet(done ? "color: #2e7d32; font-size: 16px;" : "color: palette(placeholder-text); font-size: 16px;");
    }

    // Handles a click on a row's button in one of three ways: the calendar request can block and
    // gets a thread, the driver is installed through the model right here, and any other step
    // opens a message box. That box returns only once dismissed, so the model is reread after the
    // user had time to act.
    void allow(Welcome::Step step) {
        switch (step) {
            case Welcome::Step::calendar: {
                // The window may be closed and deleted while the request still runs. The thread
                // therefore carries only this guard and a copy of the function, and the guard is
                // tested on the main thread, where the window is also deleted, so it cannot vanish
                // between test and use.
                QPointer<WelcomeWindow> guard(this);
                std::thread([guard, request = services_.requestCalendarAccess] {
                    request();
                    QMetaObject::invokeMethod(qApp, [guard] {
                        if (!guard) return;
                        guard->calendarRefused_ = true;
                        guard->refresh();
                    }, Qt::QueuedConnection);
                }).detach();
                break;
            }
            case Welcome::Step::noiseCancellation:
                model_.installDriver();
                break;
            default:
                // Linux asks nothing here: say what to turn on; the next refresh notices it.
                QMessageBox::information(this, "Set up Ostrel", q(Welcome::allowHint(step)));
                model_.refresh();
        }
        refresh();
    }

    // Must stay declared before model_, whose initializer reads services_.welcome: members are
    // initialized in order of declaration.
    WelcomeWindowServices services_;
    Welcome model_;
    std::vector<std::pair<Welcome::Step, Row>> rows_;
    QLabel *notesSymbol_, *notesDescription_, *error_;
    std::vector<std::pair<QPushButton*, std::string>> modeButtons_;
    QPushButton* notesButton_;
    QCheckBox* login_;
    bool calendarRefused_ = false;  // a request ended; shown while the step is not done
};

}  // namespace

QWidget* createWelcomeWindow(WelcomeWindowServices services, QWidget* parent) {
    auto* window = new WelcomeWindow(std::move(services));
    // Qt::Window keeps this a window of its own even with a parent, which would otherwise embed
    // it. A caller that holds it in an owning pointer and closes it has to clear WA_DeleteOnClose,
    // or it would be deleted twice.
    window->setParent(parent, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace ostrel
