#pragma once
// The right-hand pane of the library: one meeting's header (title, facts, running step, error,
// tab picker) and the selected tab. It changes the meeting only through its operations.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "app/core/library/LibraryOperations.h"
#include "app/core/meetings/Meeting.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTimer;
class QPushButton;

namespace ostrel::ui {

class EmptyState;
class MarkdownText;

class MeetingDetailView : public QWidget {
    Q_OBJECT
public:
    MeetingDetailView(LibraryOperations operations, QWidget* parent = nullptr);

    // Shows `meeting`. Another meeting starts the view afresh (title field, toast); the same one
    // updates it in place and leaves the title being edited alone.
    void setMeeting(const Meeting& meeting);
    const std::optional<Meeting>& meeting() const noexcept { return meeting_; }
    // Redraws from the current meeting and state.
    void render();
    // A short message over the bottom edge for 5 s, unless a newer one replaces it.
    void showToast(const QString& text);
    QString toast() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void commitTitle();
    void placeToast();
    // "notesMode" as this view reads it: the stored text, else the configured mode.
    std::optional<std::string> notesModeRaw();

    LibraryOperations ops_;
    std::optional<Meeting> meeting_;
    QLineEdit* title_;
    QLabel* platform_;
    QLabel* started_;
    QLabel* duration_;
    QLabel* language_;
    QProgressBar* spinner_;
    QLabel* busy_;
    QLabel* error_;
    QTabBar* tabs_;
    QStackedWidget* content_;
    QStackedWidget* notesStack_;
    QScrollArea* notesScroll_;
    MarkdownText* notes_;
    EmptyState* notesEmpty_;
    QLabel* toast_;
    int toastGeneration_ = 0;
    std::optional<std::string> configuredNotesMode_;
};

}  // namespace ostrel::ui
